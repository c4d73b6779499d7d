// make_nfs_url_backend: which URLs it takes, and the reasons for those it refuses. Nothing here
// talks to a server: the backend connects only when a directory is first asked for.
#include "platform/host/nfs_backend.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct url_case {
    const char* url;
    const char* reason; // null: accepted
};

const url_case url_cases[] = {
    {"nfs://127.0.0.1/x", nullptr},
    {"nfs://127.0.0.1/srv/export?nfsport=2049&mountport=20048", nullptr},
    {"nfs://server/x?timeout=250&uid=0", nullptr},
    {"nfs://server/x?timeout=600000", nullptr},
    {"http://server/x", "not an nfs:// URL"},
    {"NFS:/server/x", "not an nfs:// URL"},
    {"nfs:///x", "no server"},
    {"nfs://server", "no export path"},
    {"nfs://server/", "no export path"},
    {"nfs://server?nfsport=1", "no export path"},
    {"nfs://server/x?timeout=0", "bad timeout"},
    {"nfs://server/x?timeout=600001", "bad timeout"},
    {"nfs://server/x?timeout=-5", "bad timeout"},
    {"nfs://server/x?timeout=", "bad timeout"},
    {"nfs://server/x?nfsport=1&timeout=5s", "bad timeout"},
};

// The client asks again on every call; the reason reaches standard error once per URL. The
// reported URLs are remembered for the whole process, so each run of the test takes a new one.
TEST(NfsUrlBackend, ReportsARefusedUrlOnce) {
    static int runs = 0;
    const std::string url = "nfs://server/x" + std::to_string(++runs) + "?timeout=never";
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(make_nfs_url_backend(url, &error), nullptr);
    EXPECT_EQ(make_nfs_url_backend(url, &error), nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
#ifdef GALDO_HAVE_LIBNFS
    const std::string reason = "bad timeout= option (milliseconds, 1 to 600000)";
#else
    const std::string reason = "this galdo was built without NFS support (libnfs)";
#endif
    EXPECT_EQ(error, reason);
    EXPECT_EQ(err, "galdo: " + url + ": " + reason + "\n");
}

#ifdef GALDO_HAVE_LIBNFS

TEST(NfsUrlBackend, TakesWellFormedUrlsWithoutConnecting) {
    for (const url_case& c : url_cases) {
        std::string error;
        std::unique_ptr<nfs_backend> backend = make_nfs_url_backend(c.url, &error);
        if (c.reason == nullptr) {
            EXPECT_NE(backend, nullptr) << c.url << ": " << error;
        } else {
            EXPECT_EQ(backend, nullptr) << c.url;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.url << ": " << error;
        }
    }
}

#else

TEST(NfsUrlBackend, SaysTheBuildHasNoNfsSupport) {
    for (const url_case& c : url_cases) {
        std::string error;
        EXPECT_EQ(make_nfs_url_backend(c.url, &error), nullptr) << c.url;
        EXPECT_EQ(error, "this galdo was built without NFS support (libnfs)") << c.url;
    }
}

#endif

} // namespace

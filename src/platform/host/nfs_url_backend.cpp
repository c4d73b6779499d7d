// NFS drives on real NFS servers: nfs://SERVER/EXPORT[?options], read through libnfs's
// synchronous NFS version 3 client. The connection is made on first use; a server that cannot
// be reached or refuses the mount is reported once on standard error, and every later call on
// the drive fails with the same reason without asking the server again; so does every call
// after one that timed out on a server that stopped answering. A URL that cannot be
// served at all (malformed, or a build without libnfs) is reported on standard error too, once
// per URL however often the client asks for a backend.
//
// Options of our own in the URL (removed before libnfs sees it):
//   timeout=MS   how long one call to the server may take, in milliseconds (default 5000);
//                connecting and mounting together may take twice as long

// Every other option (nfsport=, mountport=, uid=, gid=, ...) is libnfs's.
#include "platform/host/nfs_backend.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <set>
#include <string>
#include <utility>

#ifdef GALDO_HAVE_LIBNFS
#include <nfsc/libnfs.h>

namespace {

const int default_timeout_ms = 5000;
const int max_timeout_ms = 600000;

// An nfs:// URL split into what libnfs takes and what is ours.
struct parsed_nfs_url {
    std::string for_libnfs; // the URL without our own options
    std::string display;    // nfs://SERVER/EXPORT, for messages
    int timeout_ms = default_timeout_ms;
};

bool parse_timeout(const std::string& text, int* timeout_ms) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    int value = atoi(text.c_str());
    if (value < 1 || value > max_timeout_ms) {
        return false;
    }
    *timeout_ms = value;
    return true;
}

bool parse_nfs_url(const std::string& url, parsed_nfs_url* out, std::string* error) {
    static const std::string scheme = "nfs://";
    if (url.compare(0, scheme.size(), scheme) != 0) {
        *error = "not an nfs:// URL";
        return false;
    }
    size_t query = url.find('?');
    std::string base = url.substr(0, query);
    size_t slash = base.find('/', scheme.size());
    if (slash == scheme.size() || base.size() == scheme.size()) {
        *error = "no server in the URL";
        return false;
    }
    if (slash == base.npos || slash + 1 == base.size()) {
        *error = "no export path in the URL";
        return false;
    }
    out->display = base;
    out->for_libnfs = base;
    if (query == url.npos) {
        return true;
    }
    std::string kept;
    size_t pos = query + 1;
    while (pos <= url.size()) {
        size_t end = url.find('&', pos);
        if (end == url.npos) {
            end = url.size();
        }
        std::string option = url.substr(pos, end - pos);
        pos = end + 1;
        if (option.empty()) {
            continue;
        }
        if (option.compare(0, 8, "timeout=") == 0) {
            if (!parse_timeout(option.substr(8), &out->timeout_ms)) {
                *error = "bad timeout= option (milliseconds, 1 to 600000)";
                return false;
            }
            continue;
        }
        kept += kept.empty() ? "?" : "&";
        kept += option;
    }
    out->for_libnfs += kept;
    return true;
}

// Paths come normalised from the client; anything else is refused rather than handed on.
bool is_normalised_absolute(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    size_t pos = 1;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == path.npos) {
            end = path.size();
        }
        std::string component = path.substr(pos, end - pos);
        if (component.empty() || component == "." || component == "..") {
            return path == "/";
        }
        pos = end + 1;
    }
    return path.size() == 1 || path.back() != '/';
}

int64_t now_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct mount_outcome {
    bool done = false;
    int status = 0;
    std::string error;
};

void mount_finished(int status, struct nfs_context*, void* data, void* private_data) {
    mount_outcome* outcome = static_cast<mount_outcome*>(private_data);
    outcome->done = true;
    outcome->status = status;
    if (status != 0 && data != nullptr) {
        outcome->error = static_cast<const char*>(data);
    }
}

uint32_t usec_from_nsec(uint64_t nsec) {
    return static_cast<uint32_t>(nsec / 1000 % 1000000);
}

void attr_from_stat(const nfs_stat_64& st, nfs_entry_attr* attr) {
    attr->mode = static_cast<uint32_t>(st.nfs_mode);
    attr->nlink = static_cast<uint32_t>(st.nfs_nlink);
    attr->uid = static_cast<uint32_t>(st.nfs_uid);
    attr->gid = static_cast<uint32_t>(st.nfs_gid);
    attr->size = st.nfs_size;
    attr->blocksize = static_cast<uint32_t>(st.nfs_blksize);
    attr->rdev = st.nfs_rdev;
    attr->blocks = st.nfs_blocks;
    attr->fsid = st.nfs_dev;
    attr->fileid = st.nfs_ino;
    attr->atime = static_cast<int64_t>(st.nfs_atime);
    attr->mtime = static_cast<int64_t>(st.nfs_mtime);
    attr->ctime = static_cast<int64_t>(st.nfs_ctime);
    attr->atime_usec = usec_from_nsec(st.nfs_atime_nsec);
    attr->mtime_usec = usec_from_nsec(st.nfs_mtime_nsec);
    attr->ctime_usec = usec_from_nsec(st.nfs_ctime_nsec);
}

class nfs_url_backend : public nfs_backend {
  public:
    explicit nfs_url_backend(parsed_nfs_url url) : url_(std::move(url)) {}

    ~nfs_url_backend() override {
        if (target_ != nullptr) {
            nfs_destroy_url(target_);
        }
        if (nfs_ != nullptr) {
            nfs_destroy_context(nfs_);
        }
    }

    nfs_url_backend(const nfs_url_backend&) = delete;
    nfs_url_backend& operator=(const nfs_url_backend&) = delete;

    // Makes the context and checks the URL with libnfs; no traffic yet.
    bool prepare(std::string* error) {
        nfs_ = nfs_init_context();
        if (nfs_ == nullptr) {
            *error = "cannot create an NFS context";
            return false;
        }
        nfs_set_timeout(nfs_, url_.timeout_ms);
        nfs_set_autoreconnect(nfs_, 0);
        target_ = nfs_parse_url_dir(nfs_, url_.for_libnfs.c_str());
        if (target_ == nullptr) {
            *error = nfs_get_error(nfs_);
            return false;
        }
        return true;
    }

    bool list_directory(const std::string& path, std::vector<nfs_backend_entry>* entries,
                        std::string* error) override {
        if (!usable_path(path, error)) {
            return false;
        }
        struct nfsdir* dir = nullptr;
        int result = nfs_opendir(nfs_, path.c_str(), &dir);
        if (result != 0) {
            return call_failed(result, error);
        }
        entries->clear();
        while (struct nfsdirent* ent = nfs_readdir(nfs_, dir)) {
            nfs_backend_entry entry;
            entry.name = ent->name;
            entries->push_back(std::move(entry));
        }
        nfs_closedir(nfs_, dir);
        return true;
    }

    bool entry_attributes(const std::string& path, nfs_entry_attr* attr,
                          std::string* error) override {
        return attributes(path, false, attr, error);
    }

    bool target_attributes(const std::string& path, nfs_entry_attr* attr,
                           std::string* error) override {
        return attributes(path, true, attr, error);
    }

  private:
    enum class link { not_tried, mounted, failed };

    bool attributes(const std::string& path, bool follow_link, nfs_entry_attr* attr,
                    std::string* error) {
        if (!usable_path(path, error)) {
            return false;
        }
        nfs_stat_64 st = {};
        int result = follow_link ? nfs_stat64(nfs_, path.c_str(), &st)
                                 : nfs_lstat64(nfs_, path.c_str(), &st);
        if (result != 0) {
            return call_failed(result, error);
        }
        *attr = nfs_entry_attr();
        attr_from_stat(st, attr);
        return true;
    }

    // A call that timed out gives the server up for the rest of the run: a listing asks once
    // per entry, and waiting out the timeout for each would be a hang of its own.
    bool call_failed(int result, std::string* error) {
        std::string reason = nfs_get_error(nfs_);
        *error = reason;
        if (result == -ETIMEDOUT || reason.find("timed out") != reason.npos) {
            give_up(url_.display + ": server stopped answering: " + reason);
        }
        return false;
    }

    void give_up(const std::string& why) {
        link_ = link::failed;
        failure_ = why;
        fprintf(stderr, "galdo: %s\n", failure_.c_str());
    }

    bool usable_path(const std::string& path, std::string* error) {
        if (!mounted(error)) {
            return false;
        }
        if (!is_normalised_absolute(path)) {
            *error = "not a normalised absolute path: " + path;
            return false;
        }
        return true;
    }

    // libnfs's timeout covers calls but not the connection itself (a server host that is
    // down drops the connection request and TCP waits minutes), so the mount runs on the
    // asynchronous interface under a deadline of our own.
    bool mount_in_time(std::string* reason) {
        mount_outcome& outcome = mount_outcome_;
        if (nfs_mount_async(nfs_, target_->server, target_->path, mount_finished, &outcome) != 0) {
            *reason = nfs_get_error(nfs_);
            return false;
        }
        const int64_t budget_ms = 2 * int64_t(url_.timeout_ms);
        const int64_t deadline = now_ms() + budget_ms;
        while (!outcome.done) {
            int64_t left = deadline - now_ms();
            if (left <= 0) {
                *reason = "no answer within " + std::to_string(budget_ms) + " ms";
                nfs_service(nfs_, POLLHUP);
                return false;
            }
            // Short waits: libnfs checks its own call timeouts when it is serviced.
            struct pollfd pfd = {nfs_get_fd(nfs_), short(nfs_which_events(nfs_)), 0};
            int ready = poll(&pfd, 1, int(left < 100 ? left : 100));
            if (ready < 0 && errno != EINTR) {
                *reason = std::string("poll failed: ") + strerror(errno);
                return false;
            }
            if (nfs_service(nfs_, ready > 0 ? pfd.revents : 0) < 0 && !outcome.done) {
                *reason = nfs_get_error(nfs_);
                return false;
            }
        }
        if (outcome.status != 0) {
            *reason = outcome.error.empty() ? nfs_get_error(nfs_) : outcome.error;
            return false;
        }
        return true;
    }

    bool mounted(std::string* error) {
        if (link_ == link::not_tried) {
            std::string reason;
            if (mount_in_time(&reason)) {
                link_ = link::mounted;
            } else {
                give_up(url_.display + ": mount failed: " + reason);
            }
        }
        if (link_ == link::failed) {
            *error = failure_;
            return false;
        }
        return true;
    }

    parsed_nfs_url url_;
    // libnfs may still call back for an abandoned mount, until the context is destroyed.
    mount_outcome mount_outcome_;
    struct nfs_context* nfs_ = nullptr;
    struct nfs_url* target_ = nullptr;
    link link_ = link::not_tried;
    std::string failure_;
};

} // namespace

#endif

namespace {

// The client has no channel for the reason: say it here, once per URL and run.
void report_refusal(const std::string& url, const std::string& reason) {
    static std::set<std::string> reported;
    if (reported.insert(url).second) {
        fprintf(stderr, "galdo: %s: %s\n", url.c_str(), reason.c_str());
    }
}

std::unique_ptr<nfs_backend> refuse(const std::string& url, const std::string& reason,
                                    std::string* error) {
    report_refusal(url, reason);
    *error = reason;
    return nullptr;
}

} // namespace

std::unique_ptr<nfs_backend> make_nfs_url_backend(const std::string& url, std::string* error) {
#ifdef GALDO_HAVE_LIBNFS
    parsed_nfs_url parsed;
    std::string reason;
    if (!parse_nfs_url(url, &parsed, &reason)) {
        return refuse(url, reason, error);
    }
    std::unique_ptr<nfs_url_backend> backend(new nfs_url_backend(std::move(parsed)));
    if (!backend->prepare(&reason)) {
        return refuse(url, reason, error);
    }
    return backend;
#else
    return refuse(url, "this galdo was built without NFS support (libnfs)", error);
#endif
}

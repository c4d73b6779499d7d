// An NFS drive served from a host folder: listings and lstat attributes, every path confined
// to the folder by resolve_in_folder.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/host/host_folder.h"
#include "platform/host/nfs_backend.h"

namespace {

nfs_entry_attr attributes_of(const struct stat& st) {
    nfs_entry_attr a;
    a.mode = st.st_mode;
    a.nlink = uint32_t(st.st_nlink);
    a.uid = st.st_uid;
    a.gid = st.st_gid;
    a.size = uint64_t(st.st_size);
    a.blocksize = uint32_t(st.st_blksize);
    a.rdev = uint64_t(st.st_rdev);
    a.blocks = uint64_t(st.st_blocks);
    a.fsid = uint64_t(st.st_dev);
    a.fileid = uint64_t(st.st_ino);
    a.atime = st.st_atim.tv_sec;
    a.mtime = st.st_mtim.tv_sec;
    a.ctime = st.st_ctim.tv_sec;
    a.atime_usec = uint32_t(st.st_atim.tv_nsec / 1000);
    a.mtime_usec = uint32_t(st.st_mtim.tv_nsec / 1000);
    a.ctime_usec = uint32_t(st.st_ctim.tv_nsec / 1000);
    return a;
}

class folder_backend : public nfs_backend {
  public:
    explicit folder_backend(const std::string& folder) : folder_(folder) {}

    bool list_directory(const std::string& path, std::vector<nfs_backend_entry>* entries,
                        std::string* error) override {
        entries->clear();
        std::string dir, parent;
        if (!resolve(path, true, &dir) || !resolve(path + "/..", true, &parent)) {
            return fail(path, "no such directory", error);
        }
        std::vector<folder_entry> found;
        if (!list_folder(dir, &found)) {
            return fail(path, strerror(errno), error);
        }
        entries->reserve(found.size() + 2);
        entries->push_back(entry_of(".", dir));
        entries->push_back(entry_of("..", parent));
        for (const folder_entry& f : found) {
            nfs_backend_entry e;
            e.name = f.long_name;
            e.attr_ok = f.status_ok;
            if (f.status_ok) {
                e.attr = attributes_of(f.status);
            }
            entries->push_back(e);
        }
        return true;
    }

    bool entry_attributes(const std::string& path, nfs_entry_attr* attr,
                          std::string* error) override {
        std::string host;
        struct stat st;
        if (!resolve_entry(path, &host)) {
            return fail(path, "no such file or directory", error);
        }
        if (lstat(host.c_str(), &st) != 0) {
            return fail(path, strerror(errno), error);
        }
        *attr = attributes_of(st);
        return true;
    }

    bool target_attributes(const std::string& path, nfs_entry_attr* attr,
                           std::string* error) override {
        std::string host;
        struct stat st;
        if (!resolve(path, true, &host)) {
            return fail(path, "no such file or directory", error);
        }
        // The resolved path has no link left in it, so lstat stays inside the folder.
        if (lstat(host.c_str(), &st) != 0) {
            return fail(path, strerror(errno), error);
        }
        *attr = attributes_of(st);
        return true;
    }

  private:
    // A listing asks for the status of every entry of one directory in turn: the directory's
    // resolution is kept, so each entry costs one lstat instead of a walk of the whole path.
    bool resolve_entry(const std::string& path, std::string* host) {
        size_t slash = path.rfind('/');
        std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        struct stat st;
        if (!parent.empty() && parent == cached_parent_ && !name.empty() && name != "." &&
            name != ".." && lstat((cached_host_ + "/" + name).c_str(), &st) == 0) {
            *host = cached_host_ + "/" + name;
            return true;
        }
        if (!resolve(path, false, host)) {
            return false;
        }
        std::string parent_host;
        if (!parent.empty() && resolve(parent, true, &parent_host)) {
            cached_parent_ = parent;
            cached_host_ = parent_host == "/" ? std::string() : parent_host;
        }
        return true;
    }

    bool resolve(const std::string& path, bool follow_last, std::string* host) const {
        return resolve_drive_path(folder_, path, follow_last, host);
    }

    static nfs_backend_entry entry_of(const char* name, const std::string& host) {
        nfs_backend_entry e;
        e.name = name;
        struct stat st;
        e.attr_ok = lstat(host.c_str(), &st) == 0;
        if (e.attr_ok) {
            e.attr = attributes_of(st);
        }
        return e;
    }

    static bool fail(const std::string& path, const std::string& reason, std::string* error) {
        if (error != nullptr) {
            *error = path + ": " + reason;
        }
        return false;
    }

    std::string folder_;
    std::string cached_parent_; // a drive path, and the host path it resolved to
    std::string cached_host_;
};

} // namespace

std::unique_ptr<nfs_backend> make_folder_backend(const std::string& folder) {
    return std::unique_ptr<nfs_backend>(new folder_backend(folder));
}

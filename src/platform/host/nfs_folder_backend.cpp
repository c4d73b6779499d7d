// An NFS drive served from a host folder: listings and lstat attributes, every path confined
// to the folder by resolve_in_folder.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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
    ~folder_backend() override { forget_parent(); }
    folder_backend(const folder_backend&) = delete;
    folder_backend& operator=(const folder_backend&) = delete;

    bool list_directory(const std::string& path, std::vector<nfs_backend_entry>* entries,
                        std::string* error) override {
        entries->clear();
        std::string dir, parent;
        if (!resolve(path, true, &dir) || !resolve(path + "/..", true, &parent)) {
            return fail(path, "no such directory", error);
        }
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) {
            return fail(path, strerror(errno), error);
        }
        entries->push_back(entry_of(".", dir));
        entries->push_back(entry_of("..", parent));
        // Names only: the client asks for each entry's status by its handle when it needs it.
        for_each_name(d, [&](const char* name) {
            nfs_backend_entry e;
            e.name = name;
            entries->push_back(std::move(e));
        });
        return true;
    }

    bool list_names(const std::string& path, std::vector<std::string>* names,
                    std::string* error) override {
        names->clear();
        std::string dir;
        if (!resolve(path, true, &dir)) {
            return fail(path, "no such directory", error);
        }
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) {
            return fail(path, strerror(errno), error);
        }
        names->push_back(".");
        names->push_back("..");
        for_each_name(d, [&](const char* name) { names->emplace_back(name); });
        return true;
    }

    bool entry_attributes(const std::string& path, nfs_entry_attr* attr,
                          std::string* error) override {
        std::string host;
        struct stat st;
        if (lstat_in_cached_parent(path, &st)) {
            *attr = attributes_of(st);
            return true;
        }
        // Not found that way (or no parent to keep): the full walk gives the reason.
        if (!resolve(path, false, &host)) {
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
    // A listing asks for the status of every entry of one directory in turn: the directory is
    // kept open once resolved, so each entry costs one lstat relative to it instead of a walk
    // of the whole path. The entry's own link is not followed, as resolve with follow_last
    // unset would not.
    bool lstat_in_cached_parent(const std::string& path, struct stat* st) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return false;
        }
        size_t parent_length = slash == 0 ? 1 : slash; // "/" for an entry at the root
        const char* name = path.c_str() + slash + 1;
        if (*name == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            return false;
        }
        bool same_parent = parent_fd_ >= 0 && cached_parent_.size() == parent_length &&
                           path.compare(0, parent_length, cached_parent_) == 0;
        if (!same_parent) {
            forget_parent();
            std::string parent = path.substr(0, parent_length);
            std::string host;
            if (!resolve(parent, true, &host)) {
                return false;
            }
            parent_fd_ = open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (parent_fd_ < 0) {
                return false;
            }
            cached_parent_ = parent;
        }
        return fstatat(parent_fd_, name, st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    void forget_parent() {
        if (parent_fd_ >= 0) {
            close(parent_fd_);
        }
        parent_fd_ = -1;
        cached_parent_.clear();
    }

    // Calls take with the name of every entry of d but "." and "..", then closes d.
    template <typename Take>
    static void for_each_name(DIR* d, Take take) {
        while (struct dirent* de = readdir(d)) {
            if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0) {
                take(de->d_name);
            }
        }
        closedir(d);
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
    std::string cached_parent_; // a drive path, and parent_fd_ the directory it resolved to
    int parent_fd_ = -1;
};

} // namespace

std::unique_ptr<nfs_backend> make_folder_backend(const std::string& folder) {
    return std::unique_ptr<nfs_backend>(new folder_backend(folder));
}

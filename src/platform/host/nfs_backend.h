// What the emulated resident client serves an NFS drive from: a host folder, or an export of a
// real NFS server. Paths are absolute inside the drive ("/" or "/SUB/dir"), already normalised
// (no "." or ".." components); each backend keeps them inside its folder or export.
#ifndef GALDO_HOST_NFS_BACKEND_H
#define GALDO_HOST_NFS_BACKEND_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

// File attributes as lstat gives them (a symbolic link keeps its own type).
struct nfs_entry_attr {
    uint32_t mode = 0; // type and permission bits
    uint32_t nlink = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t size = 0;
    uint32_t blocksize = 0;
    uint64_t rdev = 0;
    uint64_t blocks = 0;
    uint64_t fsid = 0;
    uint64_t fileid = 0;
    int64_t atime = 0, mtime = 0, ctime = 0; // seconds
    uint32_t atime_usec = 0, mtime_usec = 0, ctime_usec = 0;
};

struct nfs_backend_entry {
    std::string name; // the long name, as the folder or server gives it
    bool attr_ok = false;
    nfs_entry_attr attr;
};

class nfs_backend {
  public:
    virtual ~nfs_backend() = default;
    // Every entry of the directory, "." and ".." included, in any order.
    // False with a reason in *error when it is no readable directory.
    virtual bool list_directory(const std::string& path, std::vector<nfs_backend_entry>* entries,
                                std::string* error) = 0;
    // The names of list_directory's entries alone, where the backend can skip the rest.
    virtual bool list_names(const std::string& path, std::vector<std::string>* names,
                            std::string* error) {
        std::vector<nfs_backend_entry> entries;
        names->clear();
        if (!list_directory(path, &entries, error)) {
            return false;
        }
        names->reserve(entries.size());
        for (nfs_backend_entry& e : entries) {
            names->push_back(std::move(e.name));
        }
        return true;
    }
    // Attributes of the entry at path; false with a reason when it cannot be had.
    virtual bool entry_attributes(const std::string& path, nfs_entry_attr* attr,
                                  std::string* error) = 0;
    // The same with a symbolic link at the end of path followed (inside the folder or export):
    // what a directory reached through a link says of itself as ".".
    virtual bool target_attributes(const std::string& path, nfs_entry_attr* attr,
                                   std::string* error) = 0;
};

std::unique_ptr<nfs_backend> make_folder_backend(const std::string& folder);
// nfs://SERVER/EXPORT[?options]; connects on first use. Null with a reason when the URL is bad
// or the build has no libnfs.
std::unique_ptr<nfs_backend> make_nfs_url_backend(const std::string& url, std::string* error);

#endif

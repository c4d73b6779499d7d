// A throw-away folder tree for one test, removed again when the test ends.
#ifndef GALDO_TESTS_FOLDER_TEMP_TREE_H
#define GALDO_TESTS_FOLDER_TEMP_TREE_H

#include <filesystem>
#include <fstream>
#include <string>

#include "run_program.h"

// Every path is taken relative to the root, and the methods are const because they change the
// disk, not the object.
class temp_tree {
  public:
    const std::string& root() const { return folder_.path(); }
    std::string path(const std::string& relative) const { return folder_ / relative; }

    void dir(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
    }
    // Makes no parent folders, so dir() has to come first for a nested path. An existing file is
    // truncated.
    void file(const std::string& relative, const std::string& content = "") const {
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    // The target is stored as given, so a relative one is resolved from the link's own folder.
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, path(relative));
    }

  private:
    test_support::temp_folder folder_;
};

#endif

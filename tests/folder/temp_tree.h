// A throw-away folder tree for one test, removed again when the test ends.
#ifndef GALDO_TESTS_FOLDER_TEMP_TREE_H
#define GALDO_TESTS_FOLDER_TEMP_TREE_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class temp_tree {
  public:
    temp_tree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "galdo-folder-XXXXXX");
        char* made = mkdtemp(&pattern[0]);
        root_ = made != nullptr ? std::string(made) : std::string();
    }
    ~temp_tree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void dir(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
    }
    void file(const std::string& relative, const std::string& content = "") const {
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, path(relative));
    }

  private:
    std::string root_;
};

#endif

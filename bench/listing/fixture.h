// The folders the listing benchmark lists: made afresh, the same on every run.
#ifndef GALDO_BENCH_LISTING_FIXTURE_H
#define GALDO_BENCH_LISTING_FIXTURE_H

#include <string>

struct fixture_shape {
    size_t entries = 0;           // every entry of the folder but "." and ".."
    size_t long_names = 0;        // names that are no 8.3 name
    size_t directories = 0;       // subdirectories among the entries
    unsigned long long bytes = 0; // sum of the file sizes (the files are sparse)
};

// Creates folder (which must not exist) with the given number of entries: about 1% empty
// subdirectories, about 10% names longer than 8.3 (in a few families that share their first
// characters, as real folders do), the rest lower-case 8.3 names; sizes and mtimes (1996 to
// 2025) follow from each entry's index alone. False with a reason in *error on failure.
bool make_fixture(const std::string& folder, size_t entries, fixture_shape* shape,
                  std::string* error);

#endif

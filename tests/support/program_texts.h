// The program's own texts as users see them, for the tests that compare output byte for byte.
#ifndef GALDO_TEST_PROGRAM_TEXTS_H
#define GALDO_TEST_PROGRAM_TEXTS_H

#include <string>

namespace program_texts {

// Spacing, blank lines and spelling count as much as the words, so a change to the program's usage
// text needs the same change here, down to the empty line at the end. Being inline, the string is
// one object shared by all sources that include this header.
inline const std::string usage =
    "  Usage:  GALDO [-?] [-d|u|n] [-l|s] [-c|p] [d:][path][filespec]\n"
    "\n"
    "     -d      -- force DOS style filename wildcard matching\n"
    "     -u      -- force Unix sh-style regular expression matching\n"
    "     -n      -- use normal matching rules (see below, default)\n"
    "     -l      -- use long listing, include size, date, etc. (default)\n"
    "     -s      -- use simple listing, just short and long name mapping\n"
    "     -c      -- continous output (default)\n"
    "     -p      -- stop after each page\n"
    "\n"
    "   GALDO displays a simple directory listing of files in a directory.\n"
    "   It's aware of long filenames on Zelto NFS client drives, and displays\n"
    "   them to the right of the \"munged\" filename to the left.  For DOS or\n"
    "   other non-NFS drives, the DOS filename in lower case is used for the\n"
    "   \"long\" filename.  By default, GALDO uses DOS-style wildcard matching\n"
    "   on short (8.3) names for non-NFS drives, and Unix sh-style regular\n"
    "   expression matching on long filenames for NFS drives (case sensitive).\n"
    "   The -d and -u switchs force these behavior's on the opposite type of drive.\n"
    "\n";

// The version and the year are written out as literals, so they do not follow the program by
// themselves. The text ends with an empty line, which is part of the comparison too.
inline const std::string banner = "GALDO v0.2 - Copyright (c) 2026 the GALDO authors\n"
                                  "  Directory lister for DOS and NFS drives, long and 8.3 names\n"
                                  "\n";

} // namespace program_texts

#endif

// The program driver: banner, the check of every switch, then each path argument listed with
// the switches in force before it.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "front/front.h"
#include "platform/console.h"

// Drives a whole run from the argument vector. A first pass over the arguments checks the form and
// letter of the switches and lists nothing; if it returns any flag, that value is the result and
// no directory is read. A second pass goes left to right, letting switches change the settings and
// handing every other argument to the lister at once. So the order of arguments matters: "-s a -l
// b" lists a in the simple form and b in the long one.
static void print_banner(void) {
    printf("GALDO v0.2 - Copyright (c) 2026 the GALDO authors\n");
    printf("  Directory lister for DOS and NFS drives, long and 8.3 names\n");
    printf("\n");
}

// Exactly two characters count as a switch, so "/c" is one while "/" and "/usr" are left to be
// paths.
static int is_switch(const char* argument) {
    return (argument[0] == '-' || argument[0] == '/') && strlen(argument) == 2;
}

static int switch_letter(const char* argument) {
    // The cast keeps bytes above 7Fh from reaching tolower as negative values, which it does not
    // accept.
    return tolower(static_cast<unsigned char>(argument[1]));
}

static int is_known_switch_letter(int letter) {
    // strchr also finds the terminating NUL of its string, so a zero letter has to be ruled out
    // first.
    return letter != '\0' && strchr("cdlnpsu", letter) != 0;
}

void print_usage(void) {
    printf("  Usage:  GALDO [-?] [-d|u|n] [-l|s] [-c|p] [d:][path][filespec]\n\n");
    printf("     -d      -- force DOS style filename wildcard matching\n"
           "     -u      -- force Unix sh-style regular expression matching\n"
           "     -n      -- use normal matching rules (see below, default)\n"
           "     -l      -- use long listing, include size, date, etc. (default)\n"
           "     -s      -- use simple listing, just short and long name mapping\n"
           "     -c      -- continous output (default)\n"
           "     -p      -- stop after each page\n"
           "\n");
    printf("   GALDO displays a simple directory listing of files in a directory.\n"
           "   It's aware of long filenames on Zelto NFS client drives, and displays\n"
           "   them to the right of the \"munged\" filename to the left.  For DOS or\n"
           "   other non-NFS drives, the DOS filename in lower case is used for the\n"
           "   \"long\" filename.  By default, GALDO uses DOS-style wildcard matching\n"
           "   on short (8.3) names for non-NFS drives, and Unix sh-style regular\n"
           "   expression matching on long filenames for NFS drives (case sensitive).\n"
           "   The -d and -u switchs force these behavior's on the opposite type of drive.\n");
    printf("\n");
}

// Reports every unknown option, not just the first, and prints the usage text at most once after
// them. The flags are ORed, so "-? -x" returns both bits.
uint16_t check_options(int argc, char** argv) {
    uint16_t flags = 0;
    int usage_wanted = 0;
    int unknown_seen = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '-' && argument[0] != '/') {
            continue;
        }
        if (is_switch(argument)) {
            int letter = switch_letter(argument);
            if (letter == '?') {
                flags |= OPTION_USAGE;
                usage_wanted = 1;
                continue;
            }
            if (is_known_switch_letter(letter)) {
                continue;
            }
        } else if (argument[0] == '/') {
            // A longer argument with a leading slash is a path. One with a leading dash, such as
            // "-ab" or a lone "-", falls through and is reported as unknown.
            continue;
        }
        fprintf(stderr, "galdo: unknown command line option '%s'\n", argument);
        flags |= OPTION_UNKNOWN;
        unknown_seen = 1;
        usage_wanted = 1;
    }
    if (unknown_seen) {
        printf("\n");
    }
    if (usage_wanted) {
        print_usage();
    }
    return flags;
}

// The paging choice is not kept here: apply_switch passes it straight to the pager, where it
// applies to later listings.
struct list_settings {
    uint16_t match_mode;
    uint16_t simple_listing;
};

static void apply_switch(int letter, list_settings* settings) {
    switch (letter) {
        case 'd':
            settings->match_mode = MATCH_DOS;
            break;
        case 'u':
            settings->match_mode = MATCH_SHELL;
            break;
        case 'n':
            settings->match_mode = MATCH_NORMAL;
            break;
        case 'l':
            settings->simple_listing = 0;
            break;
        case 's':
            settings->simple_listing = 1;
            break;
        case 'c':
            pager_disable();
            break;
        case 'p':
            pager_enable();
            break;
        default:
            break;
    }
}

static uint16_t list_with(char* path, const list_settings* settings) {
    list_request request;
    request.path = path;
    request.match_mode = settings->match_mode;
    request.simple_listing = settings->simple_listing;
    return list_directory(request);
}

int galdo_run(int argc, char** argv) {
    if (console_is_terminal()) {
        print_banner();
    }
    uint16_t result = check_options(argc, argv);
    if (result != 0) {
        return result;
    }
    list_settings settings = {MATCH_NORMAL, 0};
    int path_seen = 0;
    for (int i = 1; i < argc; ++i) {
        if (is_switch(argv[i])) {
            apply_switch(switch_letter(argv[i]), &settings);
            continue;
        }
        path_seen = 1;
        // Results are ORed, so a later path that succeeds does not clear an earlier failure, and
        // the remaining paths are still listed.
        result |= list_with(argv[i], &settings);
    }
    if (result == 0 && !path_seen) {
        // A writable array rather than a literal, since list_with takes a char pointer and the
        // listing may write into the path.
        char current_directory[] = ".";
        list_with(current_directory, &settings);
    }
    return result;
}

void galdo_main(int argc, char** argv) {
    exit(galdo_run(argc, argv));
}

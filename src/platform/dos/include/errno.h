/*
 * Declares errno and numbers the error names, for example EINVAL as 22.
 */
#ifndef GALDO_DOS_ERRNO_H
#define GALDO_DOS_ERRNO_H

extern "C" {
extern int errno;
}

#define ENOENT 2
#define EIO 5
#define EBADF 9
#define ENOMEM 12
#define EACCES 13
#define EEXIST 17
#define ENOTDIR 20
#define EINVAL 22
#define EMFILE 24
#define ERANGE 34

#endif

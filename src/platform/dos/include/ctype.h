// ASCII only: the letters a to z and A to Z are the only ones that change case.
#ifndef GALDO_DOS_CTYPE_H
#define GALDO_DOS_CTYPE_H

extern "C" {
int tolower(int c);
int toupper(int c);
int isdigit(int c);
int isalpha(int c);
int isspace(int c);
}

#endif

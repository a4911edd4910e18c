// Public interface of libOstrelin.so, the ActionScript 3 decompiler.
//
// ParseABC reads the body of one DoABC tag (UI32 flags, NUL-terminated name, ABC
// block of version 46.16) and returns one entry per class or interface, in the order
// of the block's instance records. Everything in the returned list belongs to the
// library: copy what you need and hand the list back to FreeABC.
#ifndef OSTRELIN_H
#define OSTRELIN_H

#if defined(__GNUC__)
#define OSTRELIN_API __attribute__((visibility("default")))
#else
#define OSTRELIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AbcClassEntry {
    char* package; /* dotted package name, "" when the class lives in no package */
    char* name;    /* class or interface name without package */
    char* source;  /* complete formatted ActionScript 3 source (CRLF line ends) */
} AbcClassEntry;

typedef struct AbcClassList {
    AbcClassEntry* entries; /* count entries, or null */
    int count;              /* one per instance record; 0 for other ABC versions */
} AbcClassList;

/* Never returns null; the buffer must stay unchanged until the call returns. */
OSTRELIN_API AbcClassList* ParseABC(const unsigned char* doAbcBody, int length);

/* Releases a list returned by ParseABC; a null list does nothing. */
OSTRELIN_API void FreeABC(AbcClassList* list);

typedef AbcClassList* (*ParseABCProc)(const unsigned char*, int);
typedef void (*FreeABCProc)(AbcClassList*);

#ifdef __cplusplus
}
#endif

#endif

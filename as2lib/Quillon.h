/* Exported interface of the ActionScript 1/2 decompiler library (libQuillon.so).
 * Callers load the library at run time, look up ReadAS and FreeAS by name, copy the
 * returned text, release it with FreeAS and unload the library again. Calls must not
 * overlap: one decompilation at a time per process. */
#ifndef QUILLON_H
#define QUILLON_H

#ifdef __cplusplus
extern "C" {
#endif

/* What the bytes given to ReadAS are. Any other value counts as kActionRecords. */
enum ActionBlockKind {
    kActionRecords = 0,     /* action records ending at code 0 (DoAction; DoInitAction after its sprite id) */
    kButtonCondActions = 1, /* the condition-action records of a DefineButton2 button */
    kClipActions = 2        /* the clip-actions block of a placed sprite (PlaceObject2/3) */
};

/* What ReadAS returns. Any other non-zero value counts as kRawSource. */
enum ReadAsOutput {
    kFormattedSource = 0, /* decompiled source, laid out by the source formatter */
    kActionListing = 1,   /* per record: "//" + its bytes in hex, then the action's name */
    kRawSource = 2        /* decompiled source as written, unformatted */
};

/* Decompiles length action bytes. Returns a NUL-terminated text (CRLF line ends, in the
 * locale's code set) followed by at least ten zero bytes; null only when memory runs
 * out. Release it with FreeAS. */
char* ReadAS(const unsigned char* data, int length, int kind, int swfVersion, int outMode);
/* Releases a text returned by ReadAS (null is ignored). */
void FreeAS(char* text);

typedef char* (*ReadASFunc)(const unsigned char*, int, int, int, int);
typedef void (*FreeASFunc)(char*);

#ifdef __cplusplus
}
#endif

#endif

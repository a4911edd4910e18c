// What the library knows of each SWF tag code, from the one tag-code list
// (include/SWFTagCodes.def).
#pragma once

enum class TagKind { Control, Definition, Other };
enum class TagImport { Kept, Lost };

struct TagCodeInfo {
    int code;
    const char* name;    // the display name of the tag class
    TagKind kind;
    TagImport import;
};

// The entry of a known code, or null.
const TagCodeInfo* FindTagCodeInfo(int code);
// True when importing a movie cannot carry a tag of this code over.
bool IsLostOnImport(int code);

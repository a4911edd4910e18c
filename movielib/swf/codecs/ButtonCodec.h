// The button codecs: DefineButton and DefineButton2 bodies to a button symbol (state
// records and the action block) and back, and DefineButtonSound to the button's four
// sound slots and back.
#pragma once

#include <cstdint>

#include "SWFMovieData.h"
#include "SWFTags.h"

class CCharacterIds;

// The flags byte of a button record.
enum ButtonRecordFlag : uint8_t {
    kButtonStateUp = 0x01,
    kButtonStateOver = 0x02,
    kButtonStateDown = 0x04,
    kButtonStateHitTest = 0x08,
    kButtonHasFilterList = 0x10,   // DefineButton2 records from version 8 on
    kButtonHasBlendMode = 0x20,
};
// What the writers keep of a record's flags: the four state bits. The filter list and
// blend mode are not kept in the model, so their flags must not be written either.
constexpr uint8_t kButtonStateMask = 0x0F;

// The body of a DefineButton (code 7) or DefineButton2 (code 34) for the button, record
// characters under the ids the lookup gives (null: as they stand). Answers 1, or 0 when
// memory ran out.
int BuildButtonTag(CButtonTagBase& tag, int code, const SWFMovieData::CBtn& button, CCharacterIds* ids);

// The body of a DefineButtonSound for the button's slots. Answers 1, or 0 when memory ran out.
int BuildButtonSoundTag(TagDefineButtonSound& tag, const SWFMovieData::CBtn& button, CCharacterIds* ids,
                        uint16_t buttonId);

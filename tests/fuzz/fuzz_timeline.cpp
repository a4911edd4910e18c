// Tag streams into a root timeline and its nested sprites (read by their own handler).
// Small stand-in definition handlers serve morph shapes and sound records, so that every
// timeline handler, tween merges, shape tweens and sound layers see arbitrary input. An input that starts like a movie file ("FWS"/"CWS") is read from its
// first tag; any other input is one flag byte (movie version, keep-data mode) followed by
// a tag stream.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/codecs/ActionBridge.h"
#include "swf/timeline/SpriteParser.h"

using namespace SWFMovieData;

namespace {

// Ids up to 64 become symbols; others (and repeats) are dropped or kept by the movie.
void PutSymbol(CSpriteParser* p, int id, CSymbol* symbol)
{
    auto& symbols = p->m_movie->property->symbols;
    if (id > 0 && id <= 64) {
        if (symbols.size() < static_cast<size_t>(id))
            symbols.resize(static_cast<size_t>(id), nullptr);
        if (symbols[static_cast<size_t>(id) - 1] == nullptr) {
            symbols[static_cast<size_t>(id) - 1] = symbol;
            return;
        }
    }
    p->m_movie->AdoptSymbol(symbol);
}

TagBase* Morph(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagDefineMorphShape(*raw);
    const int id = tag->ReadCharacterId();
    auto* morph = new CMorphShape();
    morph->characterId = id;
    p->m_movie->AdoptTag(tag);
    PutSymbol(p, id, morph);
    return tag;
}

// A sound record whose sync value is the body's first byte (2: stream start).
TagBase* StartSound(CSpriteParser* p, TagBase* raw, void*)
{
    auto* tag = new TagStartSound(*raw);
    p->m_movie->AdoptTag(tag);
    auto* record = new SoundInfo();
    record->sync = tag->GetLength() > 0 ? tag->GetBody()[0] : 0;
    p->m_pendingSounds.push_back(record);
    p->m_session.idSlots->push_back(&record->sound);
    return tag;
}

std::string ScriptText(const unsigned char*, int length, int, int, int)
{
    return length > 3 ? "a();\n" : "";
}

// The tag stream of a movie file (at most 1 MB of an inflated body), from its first tag.
std::vector<uint8_t> MovieTags(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> body;
    if (data[0] == 'F') {
        body.assign(data + 8, data + size);
    } else {
        body.resize(1 << 20);
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return {};
        z.next_in = const_cast<Bytef*>(data + 8);
        z.avail_in = static_cast<uInt>(size - 8);
        z.next_out = body.data();
        z.avail_out = static_cast<uInt>(body.size());
        inflate(&z, Z_NO_FLUSH);
        body.resize(body.size() - z.avail_out);
        inflateEnd(&z);
    }
    if (body.empty())
        return body;
    const size_t header = static_cast<size_t>((5 + 4 * (body[0] >> 3) + 7) / 8 + 4);
    body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(std::min(header, body.size())));
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool handlers = [] {
        CSpriteParser::SetHandler(kTagDefineMorphShape, Morph);
        CSpriteParser::SetHandler(kTagStartSound, StartSound);
        SetActionScriptSource(ScriptText);
        return true;
    }();
    (void)handlers;
    if (size < 1)
        return 0;

    uint8_t flags = data[0];
    std::vector<uint8_t> tags;
    if (size > 8 && (data[0] == 'F' || data[0] == 'C') && data[1] == 'W' && data[2] == 'S') {
        flags = data[3];
        tags = MovieTags(data, size);
    } else {
        tags.assign(data + 1, data + size);
    }

    auto* movie = new CMovie();
    movie->property = new CMovieProperty();
    movie->property->version = static_cast<uint8_t>(4 + (flags & 7));
    auto* root = new CMovieClip();
    std::vector<int> ids;
    std::vector<CSound*> sounds;
    std::vector<uint16_t*> slots;
    int supported = 1;
    const int keepData = (flags >> 3) % 3 - 1;
    CParseSession session(movie, ParseModeOf(keepData), &ids, &sounds, &slots, &supported);
    ParseSpriteBytes(session, root, tags.data(), tags.size());
    if (movie->scenes.empty() || movie->scenes.back() != root)
        movie->AdoptClip(root);

    // Id slots left in the list and every context point at live records.
    for (uint16_t* slot : slots)
        if (slot != nullptr)
            *slot = 7;
    size_t touched = 0;
    for (const CElementContext* c : movie->namedInstances)
        touched += c->element->instanceName.size();
    for (const CFrameContext* c : movie->frameLabels)
        touched += c->keyframe->label.size();
    (void)touched;
    // Streaming sounds become symbols only in the file-level step this target leaves out.
    for (CSound* sound : sounds)
        delete sound;
    delete movie;
    return 0;
}

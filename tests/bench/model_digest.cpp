// Digests of what the reader makes of every movie of both sets and of what the writer
// makes of it: per movie one line with a digest of a dump of the model (symbols, shapes,
// timelines with their layers, key frames, elements and frame tags, texts, sounds with
// their peaks, pictures, videos, fonts) and of BuildSWF's file with ids kept and renumbered.
// Run it before and after a change that must not change what is read or written, and
// compare the outputs:
//     model_digest WORKDIR > before.txt      (the written files go to WORKDIR)
//     model_digest -d movie.swf              (the dump itself, to find what differs)
// The real-world set is read when CORPUS_MEDIA names it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Brimcast.h"
#include "CorpusWalk.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace {

using namespace SWFMovieData;

// Folds bytes into a 64-bit digest by xor and multiply, with unsigned wraparound. Passing an
// earlier result as h continues it, so hashing two blocks in turn gives the same value as hashing
// them joined. With n of 0 nothing is read and h comes back unchanged.
uint64_t Fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull)
{
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Collects the dump as text. The operator returns Out itself, so a chain can be mixed with the Put
// functions. Byte-sized fields are cast to int before they get here, because a stream would print
// them as characters.
struct Out {
    std::ostringstream o;
    template <class T> Out& operator<<(const T& v) { o << v; return *this; }
};

// Hexadecimal notation keeps every bit of the float: 1.0 becomes 0x1p+0, and two values that
// differ in their last bit give different text. The stream's default of six digits would hide such
// a change. The trailing space separates consecutive values.
void PutFloat(Out& d, float f) { char b[40]; std::snprintf(b, sizeof b, "%a ", double(f)); d << b; }
void PutMatrix(Out& d, const SWFMatrix& m) { d << "M["; PutFloat(d, m.scaleX); PutFloat(d, m.rotateSkew1); PutFloat(d, m.scaleY); PutFloat(d, m.rotateSkew0); PutFloat(d, m.translateX); PutFloat(d, m.translateY); d << "]"; }
void PutColor(Out& d, const SWFColorTransform& c) { d << "C["; PutFloat(d, c.redMult); PutFloat(d, c.greenMult); PutFloat(d, c.blueMult); PutFloat(d, c.alphaMult); PutFloat(d, c.redAdd); PutFloat(d, c.greenAdd); PutFloat(d, c.blueAdd); PutFloat(d, c.alphaAdd); d << "]"; }
// Writes length, ownership and a digest of the bytes. Null data gives a digest of 0, while a block
// that is present but empty gives the start value of Fnv, so the two stay distinct. A negative
// length is hashed as zero bytes.
void PutCode(Out& d, const SWF_BinaryCode& b) { d << "B[" << b.m_length << " " << int(b.m_owned) << " " << (b.m_data ? Fnv(b.m_data, size_t(b.m_length > 0 ? b.m_length : 0)) : 0) << "]"; }
void PutSoundInfo(Out& d, const SoundInfo& s) { d << "S[" << s.sound << " " << int(s.sync) << " " << int(s.noMultiple) << " " << s.inPoint << " " << s.outPoint << " " << s.loopCount; for (auto& e : s.envelope) d << " " << e.position << "/" << e.leftLevel << "/" << e.rightLevel; d << "]"; }

void PutFill(Out& d, const SWFFillStyle& f)
{
    // Field order and separators are part of the digest: changing the format changes the result
    // for every movie with a fill, so outputs can be compared only between runs with the same dump
    // code.
    d << "f" << int(f.type) << "," << int(f.red) << "," << int(f.green) << "," << int(f.blue) << "," << int(f.alpha) << "," << f.bitmapId;
    PutMatrix(d, f.matrix);
    d << "g" << int(f.gradient.spreadMode) << int(f.gradient.interpolationMode);
    PutFloat(d, f.gradient.focalPoint);
    for (auto& e : f.gradient.entries) d << int(e.ratio) << ":" << int(e.red) << ":" << int(e.green) << ":" << int(e.blue) << ":" << int(e.alpha) << " ";
}

void PutShape(Out& d, const CShape* s)
{
    // A missing shape leaves a word of its own in the dump, so losing one changes the digest. The
    // other Put functions that take pointers treat null in the same way.
    if (!s) { d << "noshape\n"; return; }
    d << "shape ls" << s->lineStyles.size() << " fs" << s->fillStyles.size() << " ss" << s->styleSets.size() << " pts" << s->outline.size() << "\n";
    for (auto& l : s->lineStyles) { d << " L" << l.width; PutFill(d, l.fill); d << "\n"; }
    for (auto& f : s->fillStyles) { d << " F"; PutFill(d, f); d << "\n"; }
    for (auto& s2 : s->styleSets) d << " s" << s2.lineStyle << "," << s2.fillStyle0 << "," << s2.fillStyle1;
    d << "\n";
    // The outline is reduced to one number to keep the dump short; the number of points stands in
    // the line above.
    uint64_t h = 1469598103934665603ull;
    // The members are hashed one by one, since padding between them could hold arbitrary bytes and
    // make equal outlines differ. The sizes 4, 4, 2 and 1 have to match the widths of the fields.
    // Bytes are taken in memory order, so digests are comparable between machines of the same byte
    // order.
    for (auto& p : s->outline) { h = Fnv(&p.x, 4, h); h = Fnv(&p.y, 4, h); h = Fnv(&p.styleSet, 2, h); h = Fnv(&p.flags, 1, h); }
    d << " outline " << h << "\n";
}

void PutTag(Out& d, TagBase* t)
{
    if (!t) { d << "T0\n"; return; }
    // The raw bytes are hashed over the total length, and a tag without them gives 0. The fields
    // below come from the decoded members, so a change in decoding shows even if the raw tag is
    // the same.
    d << "T" << t->GetCode() << " " << t->GetLength() << " " << t->GetHeaderLength() << " " << (t->GetRawTag() ? Fnv(t->GetRawTag(), size_t(t->GetTotalLength())) : 0) << " " << t->GetName();
    // The casts in this function are separate tests, not a chain: a tag prints the part of each
    // class it belongs to, first what all placements share and then the fields of its own kind.
    if (auto* p = dynamic_cast<CPlaceObjectTagBase*>(t)) {
        SWFMatrix m; p->GetMatrix(m); SWFColorTransform c; p->GetColorTransform(c);
        d << " hc" << int(p->m_hasColorTransform) << " d" << p->GetDepth() << " c" << p->GetCharacterId() << " "; PutMatrix(d, m); PutColor(d, c);
        if (auto* p2 = dynamic_cast<TagPlaceObject2*>(t)) {
            // The flags are written as adjacent digits in a fixed order. Of the action text just
            // the length goes in, while the action bytes themselves are digested by PutCode.
            d << " " << int(p2->m_hasClipActions) << int(p2->m_hasClipDepth) << int(p2->m_hasName) << int(p2->m_hasRatio) << int(p2->m_hasMatrix) << int(p2->m_hasCharacter) << int(p2->m_move) << " r" << p2->m_ratio << " cd" << p2->m_clipDepth << " n" << p2->m_name << " t" << p2->m_clipActionText.size();
            PutCode(d, p2->m_clipActions);
        }
        if (auto* p3 = dynamic_cast<TagPlaceObject3*>(t)) {
            d << " " << int(p3->m_hasClipActions) << int(p3->m_hasClipDepth) << int(p3->m_hasName) << int(p3->m_hasRatio) << int(p3->m_hasMatrix) << int(p3->m_hasCharacter) << int(p3->m_move) << int(p3->m_hasImage) << int(p3->m_hasClassName) << int(p3->m_hasCacheAsBitmap) << int(p3->m_hasBlendMode) << int(p3->m_hasFilterList) << " r" << p3->m_ratio << " cd" << p3->m_clipDepth << " bm" << int(p3->m_blendMode) << " cn" << p3->m_className << " n" << p3->m_name << " t" << p3->m_clipActionText.size() << " " << int(p3->m_bitmapCache) << int(p3->m_hasVisible) << int(p3->m_visible) << int(p3->m_hasBackground) << " " << p3->m_background;
            PutCode(d, p3->m_clipActions); PutCode(d, p3->m_filters);
        }
    }
    if (auto* r = dynamic_cast<TagRemoveObject*>(t)) d << " rm" << r->m_characterId << "/" << r->m_depth;
    if (auto* r = dynamic_cast<TagRemoveObject2*>(t)) d << " rm2/" << r->m_depth;
    if (auto* a = dynamic_cast<CActionTagBase*>(t)) { PutCode(d, a->m_actions); d << " st" << a->m_scriptText.size(); }
    if (auto* l = dynamic_cast<TagFrameLabel*>(t)) d << " lab" << l->m_label;
    d << "\n";
}

void PutElement(Out& d, const ElementRecord* e)
{
    if (!e) { d << "   E null\n"; return; }
    d << "   E c" << e->characterId << " n" << e->instanceName << " ";
    // An absent matrix prints as M-, which keeps it apart from an identity matrix that is present.
    // The colour transform follows the same rule with C-.
    if (e->matrix) PutMatrix(d, *e->matrix); else d << "M-";
    if (e->colorTransform) PutColor(d, *e->colorTransform); else d << "C-";
    d << " cat" << e->clipActionText.size() << " "; PutCode(d, e->clipActions);
    d << " pa" << int(e->placedAnew) << " en" << int(e->emptyName) << " hr" << int(e->hasRatio) << " r" << e->ratio;
    // The filter bytes are digested and their count is printed beside them; an element without
    // looks adds nothing here.
    if (e->looks) {
        auto* l = e->looks;
        d << " looks" << int(l->has) << "/" << int(l->given) << " " << l->className << " f" << l->filters.size() << " " << Fnv(l->filters.data(), l->filters.size()) << " " << int(l->blendMode) << int(l->bitmapCache) << int(l->visible) << " " << l->background;
    }
    d << "\n";
}

// Writes a timeline twice over, first as layers with key frames and elements, then as the frames
// with their tags. The movie is passed along because earlier placements are looked up there by key
// frame.
void PutClip(Out& d, CMovie* movie, const CMovieClip* c)
{
    d << "clip sf" << c->spriteFlag << " "; PutCode(d, c->initActions);
    d << " iat" << c->initActionText.size() << " lv" << c->linkageValue << " text" << c->text.size() << " iatags" << c->initActionTags.size() << " layers" << c->layers.size() << " frames" << c->frames.size() << "\n";
    for (auto* l : c->layers) {
        d << " layer " << l->name << " fl" << l->flags << " lf" << l->lastFrame << " d" << l->depth << " cd" << l->clipDepth << " k" << l->keyframes.size() << "\n";
        for (auto* k : l->keyframes) {
            d << "  K tw" << k->tweenKind << " f" << k->frame << " lab" << k->label << " st" << (k->script ? k->script->text.size() : 0) << " ";
            // A key frame without a script prints what PutCode gives for empty, unowned code with
            // null data, and the text length before it is 0 as well. The dump thus makes no
            // difference between no script and such an empty one.
            if (k->script) PutCode(d, k->script->actions); else d << "B[0 0 0]";
            if (k->sound) PutSoundInfo(d, *k->sound);
            d << " els" << k->elements.size() << "\n";
            for (auto* e : k->elements) PutElement(d, e);
            // Null means that there are no earlier placements for this key frame, and then no line
            // is written.
            if (auto* ep = movie->EarlierPlacementsOf(k)) { d << "   earlier " << ep->size() << "\n"; for (auto* e : *ep) PutElement(d, e); }
        }
    }
    // Tags are written in stored order, so a mere reordering within a frame changes the digest
    // too. The closing tag comes first, and action tags are marked with an a.
    for (auto* f : c->frames) {
        d << " frame\n  ";
        PutTag(d, f->closingTag);
        for (auto* t : f->displayListTags) { d << "  "; PutTag(d, t); }
        for (auto* t : f->actionTags) { d << "  a"; PutTag(d, t); }
    }
}

// Writes what all symbols share, then the part of the first class that matches. In this chain a
// derived class has to be tested before its base, or the base's branch would take it. A symbol of
// no listed class leaves just the shared lines.
void PutSymbol(Out& d, CMovie* movie, CSymbol* s)
{
    if (!s) { d << "sym null\n"; return; }
    d << "sym k" << s->kind << " t" << s->GetType() << " id" << s->characterId << " lv" << s->GetLinkageValue() << " n" << s->name << " deps";
    for (int x : s->dependencies) d << " " << x;
    d << "\n def ";
    PutTag(d, s->definingTag);
    // A morph shape is dumped as its two end shapes, either of which may be null, since PutShape
    // handles that.
    if (auto* sh = dynamic_cast<CMorphShape*>(s)) { d << " morph " << sh->ratioStep << "\n"; PutShape(d, sh->startShape); PutShape(d, sh->endShape); }
    else if (auto* sh2 = dynamic_cast<CShape*>(s)) PutShape(d, sh2);
    else if (auto* c = dynamic_cast<CMovieClip*>(s)) PutClip(d, movie, c);
    else if (auto* b = dynamic_cast<CBtn*>(s)) {
        d << " btn " << b->trackAsMenu << " at" << b->actionText.size() << " "; PutCode(d, b->actions);
        for (auto& si : b->sounds) PutSoundInfo(d, si);
        d << "\n";
        // The records keep their stored order, each with its own matrix and colour transform.
        for (auto* r : b->records) { d << "  r" << int(r->flags) << " " << r->character << " " << r->depth; PutMatrix(d, r->matrix); PutColor(d, r->colorTransform); d << "\n"; }
    } else if (auto* t = dynamic_cast<CTextField*>(s)) {
        // Layout numbers and strings are written in full rather than digested, so a comparison of
        // two dumps shows which property differs.
        d << " text " << t->bounds.xMin << " " << t->bounds.xMax << " " << t->bounds.yMin << " " << t->bounds.yMax << " k" << int(t->textKind)
          << " " << int(t->noSelect) << int(t->border) << int(t->editable) << int(t->lineType) << " " << t->maxLength << " v" << t->variableName << " i" << t->initialText
          << " ec" << t->embeddedCharacters << " ff" << t->fontFamily << " " << int(t->fontStyle) << " fh" << t->fontHeight << " tc" << t->textColor << " " << int(t->align)
          << " " << t->leading << " " << t->indent << " " << t->leftMargin << " " << t->rightMargin << "\n";
        for (auto& r : t->embedRanges) d << "  er " << r << "\n";
        for (auto& h : t->htmlFonts) d << "  hf " << h.family << " " << int(h.style) << "\n";
        for (auto* l : t->lines) {
            d << "  line " << l->xStart << " " << l->baseline << " " << int(l->hasBaseline) << " " << int(l->alignment) << " " << l->leading << " " << l->leftMargin << " " << l->indent << "\n";
            for (auto* r : l->runs) {
                d << "   run " << r->fontName << " " << int(r->fontStyle) << " " << int(r->red) << int(r->green) << int(r->blue) << int(r->alpha) << " " << r->height << " " << int(r->script) << " " << r->letterSpacing << " " << r->characterCount << " " << r->text;
                // Each advance is written out, so a shift of a single glyph is visible.
                for (int a : r->advances) d << " " << a;
                d << "\n";
            }
        }
    } else if (auto* so = dynamic_cast<CSound*>(s)) {
        d << " sound " << int(so->format) << int(so->rateCode) << int(so->is16Bit) << int(so->stereo) << " sc" << so->sampleCount << " ss" << so->seekSamples << " len" << so->dataLength
          << " h" << (so->data ? Fnv(so->data, size_t(so->dataLength)) : 0) << " sr" << so->sampleRate << " br" << so->bitRate << "\n";
        // The peaks are dumped when the sound can supply them; the lines above do not depend on
        // it.
        if (auto* w = so->Peaks()) {
            d << "  peaks " << w->pointCount << " " << w->channels << " " << w->sampleRate << " " << w->bytesPerSample << " " << w->samplesPerPoint;
            // The size is doubled because the digest counts bytes and a peak value takes two. Each
            // list in peaks gets a digest of its own.
            for (auto& p : w->peaks) d << " " << Fnv(p.data(), p.size() * 2);
            d << "\n";
        }
    } else if (auto* p = dynamic_cast<CPicture*>(s)) {
        d << " pic " << p->sourceKind << " " << p->hasAlpha << " " << p->quality << " " << p->deblocking;
        // Four bytes per pixel go into the digest; width and height are printed too, as the same
        // pixels could be arranged as 2x8 or 4x4.
        if (p->bitmap) d << " " << p->bitmap->width << "x" << p->bitmap->height << " " << Fnv(p->bitmap->pixels.data(), p->bitmap->pixels.size() * 4);
        d << "\n";
    } else if (auto* v = dynamic_cast<CVideo*>(s)) {
        d << " video " << v->streamId << " " << v->frameCount << " " << v->reserved << "\n";
        // The frame table and the decoder are dumped in this order, each if present. If both are
        // set, the output has two blocks.
        for (auto* vr : {v->frameTable, v->decoder}) {
            if (!vr) continue;
            if (vr->info) d << "  info " << vr->info->codecId << " " << vr->info->width << " " << vr->info->height << " " << vr->info->frameRate << " " << vr->info->slotCount << "\n";
            // Empty slots are passed over; the frame number in the line still shows where a
            // picture belongs.
            for (auto* fe : vr->frames) if (fe) d << "  vf " << fe->frameNumber << " " << fe->size << " " << Fnv(fe->data, fe->size) << "\n";
            for (int k : vr->keyFrames) d << " kf" << k;
            d << "\n";
        }
    } else if (auto* f = dynamic_cast<FontRecord*>(s)) {
        d << " font " << f->family << " " << f->style << " " << f->used << " " << f->ascent << " " << f->descent << " " << f->leading << " ch" << f->characters << " cc" << f->codeCount;
        // The codes are hashed with one entry more than codeCount, the advances with exactly
        // codeCount, both at two bytes an entry. For 3 codes that is 8 and 6 bytes, and the arrays
        // must be at least that long.
        if (f->codes) d << " " << Fnv(f->codes, size_t(f->codeCount + 1) * 2);
        if (f->advances) d << " " << Fnv(f->advances, size_t(f->codeCount) * 2);
        d << "\n";
    }
}

// Builds the text that both the digest and the -d form use, so a differing digest can be traced by
// comparing two dumps. The movie must not be null.
std::string Dump(CMovie* m)
{
    Out d;
    auto* p = m->property;
    // Without a property there is no symbol table to walk, so the dump ends here with a fixed
    // word.
    if (!p) return "noprop\n";
    d << "prop " << p->background << " "; PutFloat(d, p->frameRate);
    d << p->frameCount << " " << p->width << " " << p->height << " " << p->xOrigin << " " << p->yOrigin << " " << int(p->version) << " " << int(p->compressed) << " " << int(p->scriptFlag) << " syms" << p->symbols.size() << "\n";
    // Empty slots are skipped but the index is printed: symbols at 1 and 3 appear as @1 and @3, so
    // one that moved to another slot changes the dump.
    for (size_t i = 0; i < p->symbols.size(); ++i) if (p->symbols[i]) { d << "@" << i << " "; PutSymbol(d, m, p->symbols[i]); }
    for (auto* c : m->scenes) { d << "scene\n"; PutClip(d, m, c); }
    d << "jpegtables "; PutTag(d, reinterpret_cast<TagBase*>(m->jpegTables));
    d << "doabc "; PutTag(d, reinterpret_cast<TagBase*>(m->doABC));
    for (auto* t : m->unknownTags) { d << "unk "; PutTag(d, t); }
    for (auto* t : m->AdoptedTags()) { d << "adopted "; PutTag(d, t); }
    for (auto* e : m->namedInstances) { d << "named d" << e->depth << " f" << e->frame; PutElement(d, e->element); }
    // A label without a key frame prints a dash in place of the name.
    for (auto* f : m->frameLabels) d << "label " << f->labelLayer << " " << f->frame << " " << (f->keyframe ? f->keyframe->label.str() : "-") << "\n";
    // A block without a tag prints -1, which cannot be mistaken for a tag of length 0.
    for (auto& a : m->AbcBlocks()) d << "abc " << a.frame << " " << (a.tag ? a.tag->GetLength() : -1) << "\n";
    d << "image " << m->fileImageLength << " " << (m->fileImage ? Fnv(m->fileImage, size_t(m->fileImageLength)) : 0) << "\n";
    return d.o.str();
}

// Reads the file in binary mode and hashes it whole. A file that cannot be opened reads as empty
// and gives the start value of Fnv, so a write that left no file still has a stable digest.
uint64_t FileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Fnv(bytes.data(), bytes.size());
}

// BuildSWF of a fresh parse of the movie (a write marks the model), with the answer folded in.
uint64_t WrittenDigest(const std::string& movie, const std::string& out, int keepIds)
{
    // Starts as null so that the test below can tell whether the parse delivered a model.
    CMovie* parsed = nullptr;
    ParseSWF(&parsed, movie.c_str(), nullptr, 1);
    // All movies are written to the same name in turn. Without this removal, a write that produced
    // nothing would be given the digest of the previous movie's file.
    unlink(out.c_str());
    // Without a model nothing is written, and -9 stands in for the writer's answer.
    const int answer = parsed != nullptr ? BuildSWF(parsed, out.c_str(), nullptr, keepIds) : -9;
    DeleteMovie(parsed);
    // The answer is folded in by xor, so two equal files with different answers get different
    // digests. An answer of 1 gives 8 and flips one bit; -9 gives -2, which as an unsigned number
    // flips all bits but the lowest.
    return FileDigest(out) ^ static_cast<uint64_t>(answer + 7);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "-d") == 0) {
        CMovie* movie = nullptr;
        // The parser's answer is printed first, and also when no movie came back, so a refused
        // file still gives a line.
        std::printf("answer %d\n", ParseSWF(&movie, argv[2], nullptr, 1));
        if (movie != nullptr)
            std::fputs(Dump(movie).c_str(), stdout);
        DeleteMovie(movie);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: model_digest WORKDIR | model_digest -d MOVIE\n");
        return 2;
    }
    const std::string work = argv[1];
    std::vector<std::string> movies = rwtest::CorpusMovies();
    // The real-world movies follow the corpus, and output lines keep this order. Two runs line up
    // only if both read the same sets.
    for (const std::string& m : rwtest::MediaCorpusMovies())
        movies.push_back(m);
    for (const std::string& path : movies) {
        CMovie* movie = nullptr;
        const int answer = ParseSWF(&movie, path.c_str(), nullptr, 1);
        // Stays 0 if the parse gives no movie, so the line is still printed with all its columns.
        uint64_t model = 0;
        if (movie != nullptr) {
            const std::string dump = Dump(movie);
            model = Fnv(dump.data(), dump.size());
        }
        DeleteMovie(movie);
        // Both written files come from parses of their own, so each movie is read three times in
        // all: once for the dump, once with ids kept and once renumbered. The model dumped above
        // has thus not been touched by a write.
        const uint64_t kept = WrittenDigest(path, work + "/ids_kept.swf", 1);
        const uint64_t renumbered = WrittenDigest(path, work + "/ids_renumbered.swf", 0);
        // The columns are path, parse answer, model, file with ids kept, file with ids renumbered.
        // Digests are padded to 16 hex digits, and the casts match the type that the format
        // expects.
        std::printf("%s %d %016llx %016llx %016llx\n", path.c_str(), answer, static_cast<unsigned long long>(model),
                    static_cast<unsigned long long>(kept), static_cast<unsigned long long>(renumbered));
        // Flushed after each movie, so if a later one ends the program, the finished lines are
        // already out and show how far it came.
        std::fflush(stdout);
    }
    return 0;
}

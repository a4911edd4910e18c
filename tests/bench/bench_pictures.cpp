// Decoding the bitmap tags of both sets through the picture codecs, beside the bare decoders
// (libjpeg-turbo, libpng, giflib, zlib's inflate) on the same image data. Throughput
// counts decoded picture bytes (4 per pixel), so the two runs compare directly. Both sides
// decode every picture into memory of its own, as a picture that is kept needs, which
// neither clears first.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "BenchSets.h"
#include "PictureCorpus.h"
#include "PictureFormats.h"

namespace {

using namespace rwmedia;

// Sends the same bitmap tags down two decoding paths and reports picture bytes per second for
// each. LoadPictures decodes every tag once to learn its size, chooses a bare decoder and stores
// the unwrapped stream; Pictures keeps the result for the whole process, so loading stays outside
// the timed loops. PictureCodecs then passes the original tag to ReadPictureBody, while
// BareDecoders passes the stored stream to the matching library. Both filter with InFamily and add
// the same precomputed pixelBytes, which keeps their rates comparable.
enum class Bare { Jpeg, Png, Gif, Zlib };

struct CorpusPicture {
    picfix::BitmapTag tag;
    Bare bare = Bare::Jpeg;
    std::vector<uint8_t> data;   // what the bare decoder gets: the image stream or the zlib data
    std::vector<uint8_t> alpha;  // JPEG3: the zlib alpha plane
    // Size of the raster decoded at load time: 20,000 for a picture of 100 x 50.
    uint64_t pixelBytes = 0;
};

// The span returned points into tag.body or, for Bits, into scratch, so both must outlive it.
// Lengths are clamped to the body, so a short tag gives a short or empty span.
std::span<const uint8_t> ImageData(const picfix::BitmapTag& tag, std::vector<uint8_t>& scratch)
{
    const std::span<const uint8_t> body(tag.body);
    const auto afterId = body.subspan(std::min<size_t>(2, body.size()));
    switch (tag.kind) {
    // A Bits tag keeps its JPEG tables apart from the image, so the two are joined into one stream
    // that a plain decoder can read.
    case PictureTagKind::Bits: scratch = MergeJpegTables(tag.tables, afterId); return scratch;
    case PictureTagKind::BitsJpeg2: return afterId;
    case PictureTagKind::BitsJpeg3: {
        if (body.size() < 6) return {};
        // Little-endian length after the 2-byte id: 10 01 00 00 is 272. The top byte is widened to
        // unsigned first so that the shift can't reach a sign bit.
        const uint32_t n = body[2] | body[3] << 8 | body[4] << 16 | uint32_t(body[5]) << 24;
        return body.subspan(6, std::min<size_t>(n, body.size() - 6));
    }
    default: {
        // Id (2), format (1), width (2) and height (2) make 7 bytes; format 3 adds a byte for the
        // colour table size, making 8.
        const size_t skip = body.size() > 2 && body[2] == 3 ? 8 : 7;
        return body.subspan(std::min(skip, body.size()));
    }
    }
}

std::vector<CorpusPicture> LoadPictures(benchsets::Set set)
{
    std::vector<CorpusPicture> out;
    for (const std::string& movie : benchsets::MoviesOf(set)) {
        for (picfix::BitmapTag& tag : picfix::BitmapTagsOf(movie)) {
            PictureRaster raster;
            // This decode serves to drop empty pictures and to get the raster's size; the pixels
            // themselves aren't kept.
            if (ReadPictureBody(tag.kind, tag.body, tag.tables, raster) == DecodeStatus::Empty) continue;
            CorpusPicture p;
            std::vector<uint8_t> scratch;
            const auto data = ImageData(tag, scratch);
            // The tag kind settles the lossless case first. The other tags may hold PNG or GIF
            // data as well as JPEG, so the signature decides there.
            p.bare = tag.kind == PictureTagKind::BitsLossless || tag.kind == PictureTagKind::BitsLossless2 ? Bare::Zlib
                     : HasPngSignature(data)                                                                ? Bare::Png
                     : HasGifSignature(data)                                                                ? Bare::Gif
                                                                                                            : Bare::Jpeg;
            p.data = p.bare == Bare::Jpeg ? RemoveJpegErrorHeader(data) : std::vector<uint8_t>(data.begin(), data.end());
            p.pixelBytes = raster.pixels.size() * 4;
            if (tag.kind == PictureTagKind::BitsJpeg3 && data.data() + data.size() <= tag.body.data() + tag.body.size()) {
                const uint8_t* after = data.data() + data.size();
                // The rest of the body after the image is the alpha plane: with a length of 272 in
                // a 400-byte body, the image ends at offset 278 and 122 bytes remain.
                p.alpha.assign(after, static_cast<const uint8_t*>(tag.body.data() + tag.body.size()));
            }
            // Moved last, because data may point into tag.body and the steps above still read the
            // tag.
            p.tag = std::move(tag);
            out.push_back(std::move(p));
        }
    }
    return out;
}

// Both statics are initialised on the first call, so asking for either set loads both.
const std::vector<CorpusPicture>& Pictures(benchsets::Set set)
{
    static const std::vector<CorpusPicture> corpus = LoadPictures(benchsets::Set::Corpus);
    static const std::vector<CorpusPicture> media = LoadPictures(benchsets::Set::Media);
    return set == benchsets::Set::Corpus ? corpus : media;
}

// mgr must stay the first member: libjpeg only knows a pointer to it, which BareJpegExit casts
// back to the whole struct.
struct BareJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit never returns, so it jumps back to the setjmp in BareJpegRun.
void BareJpegExit(j_common_ptr info) { std::longjmp(reinterpret_cast<BareJpegError*>(info->err)->jump, 1); }
void BareJpegQuiet(j_common_ptr, int) {}

// Lives in BareJpeg's frame, outside the function that calls setjmp, so its contents stay defined
// after a longjmp and can still be destroyed.
struct BareJpegJob {
    jpeg_decompress_struct info;
    BareJpegError error;
};

// Memory for a decoder to write, not cleared; grown to the largest size asked for.
struct Scratch {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    // Growing replaces the buffer, so earlier pointers and contents are lost; a smaller request
    // returns the existing one.
    uint8_t* Fit(size_t n)
    {
        if (n > size) {
            // Plain new leaves the bytes uninitialised, where make_unique would clear them and add
            // that cost to the timing.
            bytes.reset(new uint8_t[n]);
            size = n;
        }
        return bytes.get();
    }
};

bool BareJpegRun(BareJpegJob* job, const std::vector<uint8_t>& data, Scratch& rows)
{
    // A libjpeg error in the calls below comes back here with a nonzero value.
    if (setjmp(job->error.jump) != 0) return false;
    jpeg_mem_src(&job->info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&job->info, TRUE);
    // Must come after the header is read, which sets the defaults, and before decompression
    // starts. It gives the 4 bytes per pixel that the stride counts on.
    job->info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&job->info);
    // The whole picture, as a decoder that keeps it writes it.
    const size_t stride = size_t(job->info.output_width) * 4;
    uint8_t* const pixels = rows.Fit(stride * job->info.output_height);
    while (job->info.output_scanline < job->info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both places the next row and ends
        // the loop.
        JSAMPROW row = pixels + stride * job->info.output_scanline;
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    return true;
}

void BareJpeg(const std::vector<uint8_t>& data, Scratch& rows)
{
    BareJpegJob job{};
    job.info.err = jpeg_std_error(&job.error.mgr);
    job.error.mgr.error_exit = BareJpegExit;
    job.error.mgr.emit_message = BareJpegQuiet;
    jpeg_create_decompress(&job.info);
    BareJpegRun(&job, data, rows);
    // Reached after success and after a longjmp alike, so the decompressor's memory is released
    // either way.
    jpeg_destroy_decompress(&job.info);
}

void BarePng(const std::vector<uint8_t>& data, Scratch& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return;
    // Set before PNG_IMAGE_SIZE is used, since the macro derives the buffer size from the format.
    // The row stride of 0 below means tightly packed rows.
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, out.Fit(PNG_IMAGE_SIZE(image)), 0, nullptr);
}

struct GifMemory {
    const std::vector<uint8_t>* data;
    size_t pos;
};

// Copies at most what is left and returns that count. pos therefore never passes the end, and the
// subtraction can't wrap.
int GifRead(GifFileType* gif, GifByteType* dst, int n)
{
    auto* m = static_cast<GifMemory*>(gif->UserData);
    const size_t take = std::min(size_t(n), m->data->size() - m->pos);
    std::memcpy(dst, m->data->data() + m->pos, take);
    m->pos += take;
    return int(take);
}

void BareGif(const std::vector<uint8_t>& data)
{
    GifMemory m{&data, 0};
    int error = 0;
    if (GifFileType* gif = DGifOpen(&m, GifRead, &error)) {
        // giflib decodes into memory of its own, as palette indices, and DGifCloseFile frees it;
        // that's why no Scratch is passed in.
        DGifSlurp(gif);
        DGifCloseFile(gif, &error);
    }
}

void BareInflate(const std::vector<uint8_t>& data, Scratch& out, uint64_t expected)
{
    // Capacity going in, bytes written coming out; uncompress doesn't write past it. For 20,000
    // expected bytes the buffer is 21,024.
    uLongf size = uLongf(expected + 1024);
    uncompress(out.Fit(size), &size, data.data(), uLong(data.size()));
}

// Which pictures a run decodes: all, the JPEG ones (with JPEG3's alpha) or the lossless ones.
enum class Family { All, Jpeg, Lossless };

bool InFamily(const CorpusPicture& p, Family family)
{
    // Apart from All, the two tests must agree: Lossless takes the zlib pictures, and Jpeg takes
    // all others, including PNG and GIF data.
    return family == Family::All || (family == Family::Lossless) == (p.bare == Bare::Zlib);
}

void PictureCodecs(benchmark::State& state, benchsets::Set set, Family family)
{
    const auto& pictures = Pictures(set);
    if (benchsets::SkipWhenEmpty(state, set, pictures.empty()))
        return;
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const CorpusPicture& p : pictures) {
            if (!InFamily(p, family))
                continue;
            PictureRaster raster;
            ReadPictureBody(p.tag.kind, p.tag.body, p.tag.tables, raster);
            benchmark::DoNotOptimize(raster.pixels.data());
            bytes += p.pixelBytes;
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["pictures"] = double(pictures.size());
}

void BareDecoders(benchmark::State& state, benchsets::Set set, Family family)
{
    const auto& pictures = Pictures(set);
    if (benchsets::SkipWhenEmpty(state, set, pictures.empty()))
        return;
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const CorpusPicture& p : pictures) {
            if (!InFamily(p, family))
                continue;
            // A new buffer per picture, as for a picture that is kept.
            Scratch scratch;
            switch (p.bare) {
            case Bare::Jpeg: BareJpeg(p.data, scratch); break;
            case Bare::Png: BarePng(p.data, scratch); break;
            case Bare::Gif: BareGif(p.data); break;
            case Bare::Zlib: BareInflate(p.data, scratch, p.pixelBytes); break;
            }
            // Alpha has one byte per pixel, hence a quarter of pixelBytes: 5,000 for 20,000. It
            // runs after the picture since it writes over the same scratch.
            if (!p.alpha.empty()) BareInflate(p.alpha, scratch, p.pixelBytes / 4);
            benchmark::DoNotOptimize(scratch.bytes.get());
            bytes += p.pixelBytes;
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_PictureCodecs(benchmark::State& state, benchsets::Set set) { PictureCodecs(state, set, Family::All); }
void BM_BareDecoders(benchmark::State& state, benchsets::Set set) { BareDecoders(state, set, Family::All); }
void BM_PictureCodecs_Jpeg(benchmark::State& state, benchsets::Set set) { PictureCodecs(state, set, Family::Jpeg); }
void BM_BareDecoders_Jpeg(benchmark::State& state, benchsets::Set set) { BareDecoders(state, set, Family::Jpeg); }
void BM_PictureCodecs_Lossless(benchmark::State& state, benchsets::Set set) { PictureCodecs(state, set, Family::Lossless); }
void BM_BareDecoders_Lossless(benchmark::State& state, benchsets::Set set) { BareDecoders(state, set, Family::Lossless); }

}  // namespace

// Process CPU time includes every thread, so work a decoder hands to other threads is counted too.
RW_BENCHMARK_SETS(BM_PictureCodecs, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_BareDecoders, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_PictureCodecs_Jpeg, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_BareDecoders_Jpeg, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_PictureCodecs_Lossless, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));
RW_BENCHMARK_SETS(BM_BareDecoders_Lossless, ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond));

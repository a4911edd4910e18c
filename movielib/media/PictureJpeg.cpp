// JPEG through libjpeg-turbo. libjpeg reports fatal errors through a callback that must
// not return; it jumps back with longjmp. Every setjmp stands in a small function that
// holds no object with a destructor, and the jump only crosses libjpeg's own C frames, so
// no C++ frame is ever skipped. Warnings (damaged or cut-short data) are counted, not
// printed.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <span>
#include <cstdlib>
#include <cstring>

#include "PictureFormats.h"

namespace rwmedia {

namespace {

// Progressive files may hold any number of scans, each a pass over the whole picture.
constexpr int kMaxScans = 500;
// Working memory libjpeg may take (coefficient buffers of progressive pictures).
constexpr long kMaxJpegMemory = 512L << 20;

struct JpegErrorState {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorState*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level)
{
    if (level < 0) ++info->err->num_warnings;
}

void OnJpegOutput(j_common_ptr) {}

void OnJpegProgress(j_common_ptr info)
{
    if (info->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(info);
        if (d->input_scan_number > kMaxScans) {
            info->err->error_exit(info);
        }
    }
}

void InstallErrorState(JpegErrorState& state)
{
    jpeg_std_error(&state.mgr);
    state.mgr.error_exit = OnJpegError;
    state.mgr.emit_message = OnJpegMessage;
    state.mgr.output_message = OnJpegOutput;
}

// The data source: the chunks one after the other, then (as libjpeg's memory source does)
// a warning and an end-of-image marker for as long as the decoder asks for more.
struct ChunkSource {
    jpeg_source_mgr mgr;
    const std::span<const uint8_t>* chunks;
    size_t count;
    size_t next;
};

void ChunkSourceInit(j_decompress_ptr) {}
void ChunkSourceTerm(j_decompress_ptr) {}

boolean ChunkSourceFill(j_decompress_ptr info)
{
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    auto* src = reinterpret_cast<ChunkSource*>(info->src);
    while (src->next < src->count) {
        const std::span<const uint8_t> chunk = src->chunks[src->next++];
        if (!chunk.empty()) {
            src->mgr.next_input_byte = chunk.data();
            src->mgr.bytes_in_buffer = chunk.size();
            return TRUE;
        }
    }
    WARNMS(info, JWRN_JPEG_EOF);
    src->mgr.next_input_byte = kEndOfImage;
    src->mgr.bytes_in_buffer = 2;
    return TRUE;
}

void ChunkSourceSkip(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* src = info->src;
    if (count <= 0) return;
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        src->fill_input_buffer(info);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void InstallChunkSource(jpeg_decompress_struct* info, ChunkSource* source, std::span<const std::span<const uint8_t>> chunks)
{
    source->mgr.init_source = ChunkSourceInit;
    source->mgr.fill_input_buffer = ChunkSourceFill;
    source->mgr.skip_input_data = ChunkSourceSkip;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = ChunkSourceTerm;
    source->mgr.next_input_byte = nullptr;
    source->mgr.bytes_in_buffer = 0;
    source->chunks = chunks.data();
    source->count = chunks.size();
    source->next = 0;
    info->src = &source->mgr;
}

// Plain data only: it lives across longjmp.
struct JpegDecodeJob {
    jpeg_decompress_struct info;
    JpegErrorState error;
    jpeg_progress_mgr progress;
    ChunkSource source;
    bool created;
    bool cmyk;
    int rowsDone;
};

bool JpegReadHeader(JpegDecodeJob* job, std::span<const std::span<const uint8_t>> chunks)
{
    job->info.err = &job->error.mgr;
    if (setjmp(job->error.jump) != 0) return false;
    jpeg_create_decompress(&job->info);
    job->created = true;
    job->info.mem->max_memory_to_use = kMaxJpegMemory;
    job->progress.progress_monitor = OnJpegProgress;
    job->info.progress = &job->progress;
    InstallChunkSource(&job->info, &job->source, chunks);
    if (jpeg_read_header(&job->info, TRUE) != JPEG_HEADER_OK) return false;
    const J_COLOR_SPACE in = job->info.jpeg_color_space;
    job->cmyk = in == JCS_CMYK || in == JCS_YCCK;
    if (job->cmyk) {
        job->info.out_color_space = JCS_CMYK;
    } else {
        // One 32-bit ARGB word per pixel in memory order.
        job->info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    }
    jpeg_calc_output_dimensions(&job->info);
    return true;
}

// Rows the decoder is offered at a time (it hands out as many as it has ready).
constexpr int kRowBatch = 16;

// Reads rows straight into the pixel words (four bytes per pixel either way).
bool JpegReadRows(JpegDecodeJob* job, uint32_t* pixels, int width, int height)
{
    if (setjmp(job->error.jump) != 0) return false;
    jpeg_start_decompress(&job->info);
    while (job->rowsDone < height && job->info.output_scanline < job->info.output_height) {
        JSAMPROW rows[kRowBatch];
        const int wanted = std::min(kRowBatch, height - job->rowsDone);
        for (int i = 0; i < wanted; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(pixels + size_t(job->rowsDone + i) * size_t(width));
        const int got = int(jpeg_read_scanlines(&job->info, rows, JDIMENSION(wanted)));
        if (got == 0) break;
        job->rowsDone += got;
    }
    jpeg_abort_decompress(&job->info);
    return job->rowsDone == height;
}

void JpegDestroy(JpegDecodeJob* job)
{
    if (job->created) jpeg_destroy_decompress(&job->info);
    job->created = false;
}

// Adobe writes CMYK inverted (the usual case in JPEG files); colour = ink complement.
void CmykRowsToArgb(uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t b[4];
        std::memcpy(b, &pixels[i], 4);
        const uint32_t k = b[3];
        pixels[i] = PackArgb(255, b[0] * k / 255, b[1] * k / 255, b[2] * k / 255);
    }
}

struct JpegEncodeJob {
    jpeg_compress_struct info;
    JpegErrorState error;
    bool created;
    unsigned char* buffer;      // grown by libjpeg's memory destination, freed by us
    unsigned long bufferSize;
};

bool JpegCompress(JpegEncodeJob* job, const uint32_t* argb, int width, int height, int quality)
{
    job->info.err = &job->error.mgr;
    if (setjmp(job->error.jump) != 0) return false;
    jpeg_create_compress(&job->info);
    job->created = true;
    jpeg_mem_dest(&job->info, &job->buffer, &job->bufferSize);
    job->info.image_width = JDIMENSION(width);
    job->info.image_height = JDIMENSION(height);
    job->info.input_components = 4;
    job->info.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&job->info);
    jpeg_set_quality(&job->info, quality, TRUE);
    jpeg_start_compress(&job->info, TRUE);
    while (job->info.next_scanline < job->info.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(argb + size_t(job->info.next_scanline) * size_t(width)));
        jpeg_write_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_compress(&job->info);
    return true;
}

void JpegDestroy(JpegEncodeJob* job)
{
    if (job->created) jpeg_destroy_compress(&job->info);
    job->created = false;
    std::free(job->buffer);
    job->buffer = nullptr;
}

}  // namespace

DecodeStatus DecodeJpeg(std::span<const uint8_t> data, PictureRaster& out)
{
    const std::span<const uint8_t> whole[1] = {data};
    return DecodeJpegChunks(whole, out);
}

DecodeStatus DecodeJpegChunks(std::span<const std::span<const uint8_t>> chunks, PictureRaster& out)
{
    out.clear();
    size_t size = 0;
    for (const auto& chunk : chunks) size += chunk.size();
    if (size < 4) return DecodeStatus::Empty;
    JpegDecodeJob job{};
    InstallErrorState(job.error);
    if (!JpegReadHeader(&job, chunks)) {
        JpegDestroy(&job);
        return DecodeStatus::Empty;
    }
    const uint64_t width = job.info.output_width;
    const uint64_t height = job.info.output_height;
    if (!AllocateRaster(out, width, height, RasterFormat::Rgb32)) {
        JpegDestroy(&job);
        return DecodeStatus::Empty;
    }
    const bool allRows = JpegReadRows(&job, out.pixels.data(), out.width, out.height);
    const bool warned = job.error.mgr.num_warnings > 0;
    const bool cmyk = job.cmyk;
    const int rows = job.rowsDone;
    JpegDestroy(&job);
    if (rows == 0 && !allRows) {
        out.clear();
        return DecodeStatus::Empty;
    }
    if (cmyk) CmykRowsToArgb(out.pixels.data(), size_t(rows) * size_t(out.width));
    // Rows a failed decode never reached are left 0 (transparent).
    for (size_t i = size_t(rows) * size_t(out.width); i < out.pixels.size(); ++i) out.pixels[i] = 0;
    return allRows && !warned ? DecodeStatus::Complete : DecodeStatus::Partial;
}

bool EncodeJpeg(const uint32_t* argb, int width, int height, int quality, std::vector<uint8_t>& out)
{
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return false;
    quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
    JpegEncodeJob job{};
    InstallErrorState(job.error);
    const bool ok = JpegCompress(&job, argb, width, height, quality);
    if (ok) out.insert(out.end(), job.buffer, job.buffer + job.bufferSize);
    JpegDestroy(&job);
    return ok;
}

}  // namespace rwmedia

/*
 * Encodes RGB pictures and 16-bit stereo sound with FFmpeg's libraries and muxes both into one
 * container, whose bytes come back through FileOutput to the common writer. open builds the Codecs
 * in a fixed order: container context, video encoder, sound encoder, file, header, because the
 * header describes streams that must already exist. add_picture and add_sound then feed their
 * encoders, and both drain through write_packets into the shared container. finish sends the sound
 * left over, flushes both encoders and writes the trailer, while salvage goes straight to the
 * trailer. Adding and finishing need a successful open first.
 */
#include "host/video/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/output_writer.h"

namespace host {

namespace {

// FFmpeg's free functions that take a pointer's address also null that pointer; here this touches
// just the deleter's own copy, as unique_ptr manages its pointer itself.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The libraries' own messages stay quiet; the last error among them explains
// a failure that an error code alone says little of ("Invalid argument").
std::mutex log_mutex;
// One slot for the whole process, overwritten by each newer error. log_mutex guards it because
// codec threads may log while another thread reads.
std::string last_log_error;

// FFmpeg's levels grow with verbosity, so a level above AV_LOG_ERROR is a warning or mere
// information and is dropped. vsnprintf cuts a longer message to 255 characters.
void keep_log_errors(void*, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char line[256];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const std::lock_guard lock(log_mutex);
    last_log_error = text;
}

// The log callback belongs to the process and not to one encoder, so it is installed once however
// many encoders are opened.
void quiet_libraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(keep_log_errors); });
}

// Reading empties the slot, so that one message does not turn up again as the explanation of a
// later failure.
std::string take_log_error() {
    const std::lock_guard lock(log_mutex);
    return std::exchange(last_log_error, {});
}

// Joins the code's standard text with the logged message, as in "Invalid argument (width not
// divisible by 2)". The logged part is left out when it is empty or says the same. The call uses
// up the stored message, so ask once per failure.
std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(code, text, sizeof text);
    std::string said = text;
    const std::string logged = take_log_error();
    if (!logged.empty() && logged != said) said += " (" + logged + ")";
    return said;
}

// Sets an option private to the codec, which lives in priv_data. That exists once the context is
// allocated for its codec, and the encoder reads it in avcodec_open2, so the call belongs between
// the two. error is touched on failure alone.
bool set_option(AVCodecContext* context, const char* name, const std::string& value, std::string& error) {
    const int code = av_opt_set(context->priv_data, name, value.c_str(), 0);
    if (code < 0) error = std::string("the encoder takes no ") + name + " " + value + ": " + av_error(code);
    return code >= 0;
}

// The codec's list ends with AV_SAMPLE_FMT_NONE. S16 wins wherever it stands in the list; without
// it the first entry is taken, and the resampler set up in open_sound does the conversion.
AVSampleFormat sound_format_for(const AVCodec* codec) {
    if (codec->sample_fmts == nullptr) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) return *f;  // the mix's own: nothing to convert
    }
    return codec->sample_fmts[0];
}

// hardware_concurrency may answer 0 when the count is unknown, which the clamp turns into 1; a
// machine with 32 threads gets 16.
int threads_for_encoding() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u)); }

// The container's bytes go through the common writer: the file is written as
// NAME.partial and put in place when finished, a device or /dev/stdout is
// written through. The muxer may go back over what it wrote (a header's sizes).
struct FileOutput {
    common::OutputWriter writer;
    // Where the muxer's next byte goes. It may lie before the writer's end after a seek back, but
    // not beyond it, since seek refuses that.
    int64_t position = 0;

    // The muxer's output callback: the part that falls on bytes already written replaces them, and
    // the rest is appended. It returns the full size or an error, with no partial writes reported.
    static int write(void* opaque, uint8_t* data, int size) {
        auto& out = *static_cast<FileOutput*>(opaque);
        const std::span<const uint8_t> bytes(data, static_cast<size_t>(size));
        const auto end = static_cast<int64_t>(out.writer.size());
        // With 1000 bytes written, position 980 and 50 bytes to write, over is 20: 20 bytes
        // replace those at 980, 30 are appended, and position becomes 1030. At the end of the file
        // over is 0 and everything is appended.
        const size_t over = out.position < end ? std::min<size_t>(bytes.size(), static_cast<size_t>(end - out.position)) : 0;
        if (over > 0 && !out.writer.write_at(static_cast<uint64_t>(out.position), bytes.first(over))) return AVERROR(EIO);
        if (over < bytes.size() && !out.writer.write(bytes.subspan(over))) return AVERROR(EIO);
        // Handed to the system at once: a run killed now leaves all the container has written.
        if (!out.writer.flush()) return AVERROR(EIO);
        out.position += size;
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto& out = *static_cast<FileOutput*>(opaque);
        const auto end = static_cast<int64_t>(out.writer.size());
        // With AVSEEK_SIZE the muxer asks for the file's size and nothing moves.
        if ((whence & AVSEEK_SIZE) != 0) return end;
        // The mask keeps the plain SEEK_ value and drops FFmpeg's extra flag bits, such as
        // AVSEEK_FORCE.
        const int64_t to = (whence & 3) == SEEK_CUR ? out.position + offset : (whence & 3) == SEEK_END ? end + offset : offset;
        // A target past the end is refused because write would append there instead of leaving a
        // gap, and the bytes would land at the wrong offset.
        if (!out.writer.seekable() || to < 0 || to > end) return AVERROR(EINVAL);
        out.position = to;
        return to;
    }
};

// How each container is muxed so that a file cut off anywhere plays up to
// within a second of the cut: an MP4 in fragments of a second, each whole
// with its own index, and a Matroska file in clusters of a second.
AVDictionary* muxer_options(const VideoFormat& format) {
    // The caller owns the returned dictionary and must free it, also after the muxer has taken the
    // entries it knows.
    AVDictionary* options = nullptr;
    if (std::string(format.muxer) == "mp4") {
        av_dict_set(&options, "movflags", "+delay_moov+default_base_moof", 0);
        // Counted in microseconds, so this is one second; the Matroska limit below is in
        // milliseconds and means the same.
        av_dict_set(&options, "frag_duration", "1000000", 0);
    } else {
        av_dict_set(&options, "cluster_time_limit", "1000", 0);
    }
    return options;
}

}  // namespace

// Everything that belongs to one output file. The container's I/O context keeps the address of the
// file member, so this object must stay where it is; VideoEncoder holds it by unique_ptr for its
// whole life.
struct VideoEncoder::Codecs {
    Setup setup;
    AVFormatContext* container = nullptr;
    CodecContext video;
    CodecContext sound;
    AVStream* video_stream = nullptr;
    AVStream* sound_stream = nullptr;
    FramePtr picture;
    FramePtr sound_frame;
    PacketPtr packet{av_packet_alloc()};
    std::unique_ptr<SwsContext, ScaleFree> to_yuv;
    std::unique_ptr<SwrContext, ResampleFree> resample;
    // Interleaved left and right, so its size is twice the number of stereo frames.
    std::vector<int16_t> pending;  // stereo frames not yet a whole encoder frame
    // Stereo frames sent to the encoder so far, which is also the next frame's timestamp in units
    // of 1/sample_rate.
    int64_t sound_pts = 0;
    FileOutput file;
    // A trailer may be written only after a header; salvage looks here before it tries.
    bool header_written = false;
    // Set once the trailer has been attempted, so that salvage does not end the container a second
    // time.
    bool closed = false;

    // The body runs before the members are destroyed, so the container and its I/O go while the
    // file member they point to still exists.
    ~Codecs() {
        if (container != nullptr) {
            free_io();
            avformat_free_context(container);
        }
    }

    // The buffer is freed through the context because FFmpeg may have replaced the one it was
    // given, and avio_context_free leaves it alone. That call nulls pb, so a second free_io, from
    // the destructor after write_trailer, returns at once.
    void free_io() {
        if (container->pb == nullptr) return;
        av_freep(&container->pb->buffer);
        avio_context_free(&container->pb);
    }
    bool open_file(std::string& error);

    bool open_video(std::string& error);
    bool open_sound(std::string& error);
    bool write_packets(AVCodecContext* context, AVStream* stream, std::string& error);
    bool send_sound_frame(int samples, std::string& error);
    bool write_trailer(std::string& error);
    void fill_picture(const uint8_t* rgb);
};

// Fields and private options are set before avcodec_open2, which fixes them. The stream's
// parameters are copied afterwards, when the encoder has produced its own setup data.
bool VideoEncoder::Codecs::open_video(std::string& error) {
    const VideoFormat& format = *setup.format;
    const AVCodec* codec = avcodec_find_encoder_by_name(format.video_encoder);
    if (codec == nullptr) {
        error = std::string("the installed FFmpeg libraries have no ") + format.video_codec + " encoder (" +
                format.video_encoder + ")";
        return false;
    }
    video.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = video.get();
    c->width = setup.size.width;
    c->height = setup.size.height;
    // One tick is one output frame, so a picture's index serves as its timestamp: index 90 at 60
    // fps is shown at 1.5 seconds.
    c->time_base = {1, setup.fps};
    c->framerate = {setup.fps, 1};
    c->sample_aspect_ratio = {1, 1};
    c->thread_count = threads_for_encoding();
    if (format.lossless()) {
        c->pix_fmt = AV_PIX_FMT_BGR0;  // RGB as it is: nothing lost to a colour matrix or to chroma
        c->gop_size = 1;               // every frame on its own, so that a cut-off file plays to its last
        c->level = 3;                  // the version with slices, coded by threads
        if (!set_option(c, "slicecrc", "1", error)) return false;
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // These four fields just label the stream and convert nothing. The scaler set up below
        // must produce the same range and matrix, or players show wrong colours.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        const int quality = setup.quality.value_or(format.default_quality);
        if (!set_option(c, "crf", std::to_string(quality), error)) return false;
        if (std::string(format.video_encoder) == "libx264") {
            // Gives up compression for speed, so that encoding can keep pace with a window.
            if (setup.real_time && !set_option(c, "preset", "veryfast", error)) return false;
        } else if (std::string(format.video_encoder) == "libvpx-vp9") {
            c->bit_rate = 0;  // constant quality alone
            if (!set_option(c, "row-mt", "1", error) ||
                !set_option(c, "cpu-used", setup.real_time ? "8" : "4", error) ||
                !set_option(c, "deadline", setup.real_time ? "realtime" : "good", error)) {
                return false;
            }
        }
    }
    // Some containers keep the codec's setup data in their own header instead of in the packets.
    // The encoder has to know this before it is opened.
    if ((container->oformat->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(c, codec, nullptr); code < 0) {
        error = std::string("cannot start the ") + format.video_codec + " encoder: " + av_error(code);
        return false;
    }
    // The container owns the stream and frees it with itself.
    video_stream = avformat_new_stream(container, nullptr);
    if (video_stream == nullptr || avcodec_parameters_from_context(video_stream->codecpar, c) < 0) {
        error = "cannot add a video stream";
        return false;
    }
    // A wish rather than a promise: writing the header may choose another time base, which is why
    // write_packets rescales each packet.
    video_stream->time_base = c->time_base;
    video_stream->avg_frame_rate = c->framerate;
    picture.reset(av_frame_alloc());
    picture->format = c->pix_fmt;
    picture->width = c->width;
    picture->height = c->height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    if (!format.lossless()) {
        // Input and output have the same size, so this changes the pixel format alone. A lossless
        // format leaves to_yuv null, and fill_picture takes that as its sign to copy the pixels
        // itself.
        to_yuv.reset(sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height, c->pix_fmt,
                                    SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
        if (to_yuv == nullptr) {
            error = "cannot convert the pictures to YUV";
            return false;
        }
        // Full-range RGB into video range with the HD matrix, as the stream says it is.
        sws_setColorspaceDetails(to_yuv.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    return true;
}

// Same order as open_video: settings, avcodec_open2, then the stream. It also prepares the
// resampler and a reusable frame with room for one whole encoder frame.
bool VideoEncoder::Codecs::open_sound(std::string& error) {
    const VideoFormat& format = *setup.format;
    const AVCodec* codec = avcodec_find_encoder_by_name(format.audio_encoder);
    if (codec == nullptr) {
        error = std::string("the installed FFmpeg libraries have no ") + format.audio_codec + " encoder (" +
                format.audio_encoder + ")";
        return false;
    }
    sound.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = sound.get();
    c->sample_rate = static_cast<int>(setup.sample_rate_hz);
    c->time_base = {1, c->sample_rate};
    c->sample_fmt = sound_format_for(codec);
    av_channel_layout_default(&c->ch_layout, 2);
    if (!format.lossless()) c->bit_rate = 192000;
    if ((container->oformat->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(c, codec, nullptr); code < 0) {
        error = std::string("cannot start the ") + format.audio_codec + " encoder: " + av_error(code);
        return false;
    }
    sound_stream = avformat_new_stream(container, nullptr);
    if (sound_stream == nullptr || avcodec_parameters_from_context(sound_stream->codecpar, c) < 0) {
        error = "cannot add a sound stream";
        return false;
    }
    sound_stream->time_base = c->time_base;
    SwrContext* resampler = nullptr;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // The rate is the same on both sides, so just the sample format and layout change and no
    // samples are held back. send_sound_frame relies on getting out exactly as many as it puts in.
    if (swr_alloc_set_opts2(&resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                            c->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        swr_free(&resampler);
        error = "cannot convert the sound for its encoder";
        return false;
    }
    resample.reset(resampler);
    // A frame_size of 0 means that the encoder takes frames of any length; 1024 is then used as a
    // handy block.
    const int frame_samples = c->frame_size > 0 ? c->frame_size : 1024;
    sound_frame.reset(av_frame_alloc());
    sound_frame->format = c->sample_fmt;
    sound_frame->sample_rate = c->sample_rate;
    sound_frame->nb_samples = frame_samples;
    av_channel_layout_copy(&sound_frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(sound_frame.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    return true;
}

// Drains what the encoder has ready, which may be no packet or several for one frame sent. Call it
// after every send, or the encoder ends up refusing input until its output is read.
bool VideoEncoder::Codecs::write_packets(AVCodecContext* context, AVStream* stream, std::string& error) {
    for (;;) {
        const int code = avcodec_receive_packet(context, packet.get());
        // EAGAIN means that the encoder wants more input and EOF that a flush is complete; both
        // are a normal end here.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) {
            error = "the encoder failed: " + av_error(code);
            return false;
        }
        // Each picture lasts one frame: the last one too, so the stream lasts its frames exactly.
        if (context == video.get() && packet->duration == 0) packet->duration = 1;
        // From the encoder's ticks to the stream's: timestamp 90 at 1/60 becomes 1500 where the
        // container counts in 1/1000.
        av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round. It may hold packets back to put sound and pictures in time order.
        if (const int written = av_interleaved_write_frame(container, packet.get()); written < 0) {
            // The callback can tell the muxer no more than EIO, so the writer's own reason is
            // preferred when it has one.
            error = file.writer.failed() ? file.writer.error() : av_error(written);
            return false;
        }
    }
}

void VideoEncoder::Codecs::fill_picture(const uint8_t* rgb) {
    const int width = setup.size.width, height = setup.size.height;
    if (to_yuv) {
        const uint8_t* source[1] = {rgb};
        const int source_stride[1] = {width * 3};
        sws_scale(to_yuv.get(), source, source_stride, 0, height, picture->data, picture->linesize);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgb + static_cast<size_t>(y) * width * 3;
        // Rows in the frame may be padded for alignment, so each starts at a multiple of linesize
        // and not of width * 4.
        uint8_t* to = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < width; ++x, from += 3, to += 4) {
            // BGR0 stores blue first: an orange source pixel 255, 128, 0 is written as 0, 128,
            // 255, 0.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 0;
        }
    }
}

// Takes samples stereo frames from the front of pending, which must hold at least that many;
// samples must also fit the length open_sound allocated.
bool VideoEncoder::Codecs::send_sound_frame(int samples, std::string& error) {
    AVFrame* frame = sound_frame.get();
    // The encoder may still refer to the buffer from the last send; in that case this gives the
    // frame a fresh one, so the data being encoded is not overwritten.
    if (av_frame_make_writable(frame) < 0) {
        error = "out of memory";
        return false;
    }
    frame->nb_samples = samples;
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(pending.data())};
    if (swr_convert(resample.get(), frame->data, samples, source, samples) != samples) {
        error = "cannot convert the sound for its encoder";
        return false;
    }
    // Timestamps come from the running count and not from a clock: whole frames of 1024 get 0,
    // 1024, 2048. Sound therefore has to arrive without gaps.
    frame->pts = sound_pts;
    sound_pts += samples;
    pending.erase(pending.begin(), pending.begin() + 2 * static_cast<ptrdiff_t>(samples));
    if (const int code = avcodec_send_frame(sound.get(), frame); code < 0) {
        error = "the sound encoder failed: " + av_error(code);
        return false;
    }
    return write_packets(sound.get(), sound_stream, error);
}

// Called after both encoders have opened, so that a missing codec is reported before an output
// file is touched.
bool VideoEncoder::Codecs::open_file(std::string& error) {
    if (!file.writer.open(setup.file, common::OutputWriter::Kind::recording)) {
        error = file.writer.error();
        return false;
    }
    constexpr int buffer_bytes = 64 * 1024;
    // Has to come from av_malloc, because FFmpeg may replace or free the buffer itself. It belongs
    // to the I/O context once that exists.
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_bytes));
    container->pb = buffer == nullptr ? nullptr
                                      : avio_alloc_context(buffer, buffer_bytes, 1, &file, nullptr, FileOutput::write,
                                                           FileOutput::seek);
    if (container->pb == nullptr) {
        av_free(buffer);
        error = "out of memory";
        return false;
    }
    // With 0 the muxer knows that it cannot go back to fill in sizes, as when writing to a pipe.
    container->pb->seekable = file.writer.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    // No random identifiers and no library version in the file: the same run makes the same bytes.
    container->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    return true;
}

// The container's end, and the file put in place; after a failure, what was
// written is kept as NAME.partial, as playable as it could be made.
bool VideoEncoder::Codecs::write_trailer(std::string& error) {
    // Set before the attempt, so that a trailer that fails is not tried again by salvage.
    closed = true;
    const int code = av_write_trailer(container);
    if (code < 0) error = av_error(code);
    // Pushes the last buffered bytes through FileOutput::write. This must come before the checks
    // below, or a failure in those bytes would be missed.
    if (container->pb != nullptr) avio_flush(container->pb);
    if (container->pb != nullptr && container->pb->error < 0 && error.empty()) error = av_error(container->pb->error);
    if (file.writer.failed()) error = file.writer.error();
    free_io();
    // error must be empty on entry, since it also decides here between putting the file in place
    // and abandoning it.
    if (error.empty() && !file.writer.commit()) error = file.writer.error();
    if (!error.empty()) {
        file.writer.abandon();
        error += file.writer.kept_note();
    }
    return error.empty();
}

VideoEncoder::VideoEncoder() = default;
// Defined here because unique_ptr needs the complete Codecs to delete it, and the header just
// declares it.
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::open(const Setup& setup, std::string& error) {
    quiet_libraries();
    // Drops a message left by earlier work, so that it cannot be quoted as the reason for a
    // failure in this open.
    take_log_error();
    codecs_ = std::make_unique<Codecs>();
    Codecs& c = *codecs_;
    // The copy holds format as a plain pointer, so the VideoFormat must outlive this encoder.
    c.setup = setup;
    if (const int code = avformat_alloc_output_context2(&c.container, nullptr, setup.format->muxer, nullptr);
        code < 0) {
        error = std::string("the installed FFmpeg libraries cannot write ") + setup.format->extension + " files";
        return false;
    }
    if (!c.open_video(error) || !c.open_sound(error) || !c.open_file(error)) return false;
    AVDictionary* options = muxer_options(*setup.format);
    const int code = avformat_write_header(c.container, &options);
    // The muxer removes the options it used and leaves the others in the dictionary, which is
    // freed in both outcomes.
    av_dict_free(&options);
    if (code < 0) {
        error = c.file.writer.failed() ? c.file.writer.error() : av_error(code);
        // Without a header there is nothing playable to keep.
        c.file.writer.discard();
        return false;
    }
    c.header_written = true;
    return true;
}

// index becomes the timestamp as it stands, so a skipped number leaves a gap in time and does not
// shift later pictures. Indexes should rise from call to call, as encoders expect increasing
// timestamps.
bool VideoEncoder::add_picture(const uint8_t* rgb, uint64_t index, std::string& error) {
    Codecs& c = *codecs_;
    if (av_frame_make_writable(c.picture.get()) < 0) {
        error = "out of memory";
        return false;
    }
    c.fill_picture(rgb);
    c.picture->pts = static_cast<int64_t>(index);
    if (const int code = avcodec_send_frame(c.video.get(), c.picture.get()); code < 0) {
        error = "the video encoder failed: " + av_error(code);
        return false;
    }
    return c.write_packets(c.video.get(), c.video_stream, error);
}

// Gathers sound until the encoder's frame is full, whatever the size of the blocks given. With
// frames of 1024, 700 waiting and 735 added, one frame is sent and 411 wait for the next call or
// for finish.
bool VideoEncoder::add_sound(std::span<const int16_t> stereo, std::string& error) {
    Codecs& c = *codecs_;
    c.pending.insert(c.pending.end(), stereo.begin(), stereo.end());
    // Still the full length set by open_sound, because finish alone sends a shorter frame, and
    // that one is the last.
    const int whole = c.sound_frame->nb_samples;
    while (c.pending.size() >= 2 * static_cast<size_t>(whole)) {
        if (!c.send_sound_frame(whole, error)) return false;
    }
    return true;
}

bool VideoEncoder::finish(std::string& error) {
    Codecs& c = *codecs_;
    if (!c.pending.empty()) {
        // The last frame may be short where the encoder allows it; otherwise it is filled out with silence.
        const int whole = c.sound_frame->nb_samples;
        const bool short_allowed =
            (c.sound->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
        const int samples = static_cast<int>(c.pending.size() / 2);
        // With 300 stereo frames left and a whole of 1024, pending grows from 600 values to 2048,
        // the added ones zero.
        if (!short_allowed) c.pending.resize(2 * static_cast<size_t>(whole), 0);
        if (!c.send_sound_frame(short_allowed ? samples : whole, error)) return false;
    }
    for (auto [context, stream] :
         {std::pair{c.video.get(), c.video_stream}, std::pair{c.sound.get(), c.sound_stream}}) {
        // A null frame tells the encoder that no more input comes, after which write_packets can
        // read everything it held back. EOF means that it was flushed already.
        if (const int code = avcodec_send_frame(context, nullptr); code < 0 && code != AVERROR_EOF) {
            error = "the encoder failed: " + av_error(code);
            return false;
        }
        if (!c.write_packets(context, stream, error)) return false;
    }
    return c.write_trailer(error);
}

// Does nothing when the header was not written or the trailer was already attempted. The encoders
// are not flushed, so pictures and sound they still hold are left out; the trailer's own error is
// dropped because the caller already has a failure to report.
std::string VideoEncoder::salvage() {
    if (!codecs_ || !codecs_->header_written || codecs_->closed) return {};
    std::string ignored;
    codecs_->write_trailer(ignored);
    return codecs_->file.writer.kept_note();
}

// Counts what has reached the writer, so bytes in FFmpeg's 64 KiB buffer are not included yet. It
// is 0 before open.
uint64_t VideoEncoder::bytes_written() const { return codecs_ ? codecs_->file.writer.size() : 0; }

}  // namespace host

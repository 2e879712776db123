// The converter module: everything of conversion that needs FFmpeg and LAME.
#include "convert/Converter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <lame/lame.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "audio/TagFields.h"
#include "platform/DurableFiles.h"
#include "platform/Files.h"

namespace velmora {
namespace {

// A source whose decoded audio falls this far short of its stated length was cut.
constexpr int64_t kCutShortToleranceMs = 500;
// MPEG-1 Layer III rates: the only ones that carry 128 to 320 kbit/s. Any other
// source rate is resampled to the first.
constexpr int kMpeg1Rates[] = {44100, 48000, 32000};

void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct LameCloser {
    void operator()(lame_global_flags* l) const { lame_close(l); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using TFormat = std::unique_ptr<AVFormatContext, FormatCloser>;

std::string Trimmed(std::string text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t lead = 0;
    while (lead < text.size() && blank(text[lead])) ++lead;
    return text.substr(lead);
}

// The first value of a key, looked up in the container's and then in the audio
// stream's metadata (Ogg keeps its comments on the stream); keys ignore case.
std::string MetadataText(const AVFormatContext* fmt, const AVStream* stream, const char* key) {
    for (const AVDictionary* dict : {static_cast<const AVDictionary*>(fmt->metadata),
                                     static_cast<const AVDictionary*>(stream->metadata)}) {
        if (const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0); e != nullptr && *e->value != 0)
            return e->value;
    }
    return {};
}

// "7", "07" and "7/12" give 7; anything without leading digits 0.
int32_t LeadingNumber(const std::string& text) {
    int64_t n = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 9; ++i)
        n = n * 10 + (text[i] - '0');
    return static_cast<int32_t>(n);
}

TSongTags TagsOf(const AVFormatContext* fmt, const AVStream* stream) {
    TSongTags tags;
    tags.Title = Trimmed(MetadataText(fmt, stream, "title"));
    tags.Artist = Trimmed(MetadataText(fmt, stream, "artist"));
    tags.Album = Trimmed(MetadataText(fmt, stream, "album"));
    // The name the readers give back for what goes into TCON: "17" reads as "Rock".
    const std::string genre = Trimmed(MetadataText(fmt, stream, "genre"));
    if (!genre.empty()) tags.Genre = Trimmed(ID3v2GenreName({genre}));
    tags.Track = LeadingNumber(MetadataText(fmt, stream, "track"));
    std::string year = MetadataText(fmt, stream, "date");
    if (year.empty()) year = MetadataText(fmt, stream, "year");
    tags.Year = LeadingYear(year);
    return tags;
}

struct TCover {
    std::string MimeType;
    const uint8_t* Data = nullptr;
    int Size = 0;
};

// The front cover among the attached pictures, else the first of them.
std::optional<TCover> CoverOf(const AVFormatContext* fmt) {
    std::optional<TCover> found;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* s = fmt->streams[i];
        if ((s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || s->attached_pic.size <= 0) continue;
        const char* mime = s->codecpar->codec_id == AV_CODEC_ID_MJPEG ? "image/jpeg"
                           : s->codecpar->codec_id == AV_CODEC_ID_PNG ? "image/png"
                                                                      : nullptr;
        if (mime == nullptr) continue;
        const AVDictionaryEntry* what = av_dict_get(s->metadata, "comment", nullptr, 0);
        const bool front = what != nullptr && std::string(what->value) == "Cover (front)";
        if (!found || front) found = TCover{mime, s->attached_pic.data, s->attached_pic.size};
        if (front) break;
    }
    return found;
}

TagLib::String TagText(const std::string& utf8) {
    return TagLib::String(utf8, TagLib::String::UTF8);
}

// ID3v1 holds 8-bit text; TagLib would cut each character to its low byte, so
// what Latin-1 lacks becomes "?" first.
TagLib::String Latin1Text(const std::string& utf8) {
    TagLib::String text = TagText(utf8);
    for (auto& c : text)
        if (c > 0xFF) c = L'?';
    return text;
}

// What both tags hold; text turns each text into what the tag can keep.
void SetSongTags(TagLib::Tag& tag, const TSongTags& tags, TagLib::String (*text)(const std::string&)) {
    tag.setTitle(text(tags.Title));
    tag.setArtist(text(tags.Artist));
    tag.setAlbum(text(tags.Album));
    tag.setGenre(text(tags.Genre));
    tag.setTrack(static_cast<unsigned>(tags.Track));
    tag.setYear(static_cast<unsigned>(tags.Year));
}

// The ID3v2.3 tag that starts the MP3 (empty when there is nothing to say).
TagLib::ByteVector RenderId3v2(const TSongTags& tags, const std::optional<TCover>& cover) {
    TagLib::ID3v2::Tag tag;
    SetSongTags(tag, tags, TagText);
    if (cover) {
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setMimeType(cover->MimeType);
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(cover->Data),
                                               static_cast<unsigned>(cover->Size)));
        tag.addFrame(picture);  // the tag owns it from here
    }
    if (tag.isEmpty() && !cover) return {};
    return tag.render(TagLib::ID3v2::v3);
}

TagLib::ByteVector RenderId3v1(const TSongTags& tags) {
    TagLib::ID3v1::Tag tag;
    SetSongTags(tag, tags, Latin1Text);
    return tag.render();
}

// Opens a source and finds its audio stream; false with a reason when it holds none.
bool OpenSource(const std::string& source, TFormat& fmt, int& streamIndex, std::string& reason) {
    QuietLibraries();
    AVFormatContext* raw = nullptr;
    // A dropped file is read as a local file, whatever its name looks like
    // ("http:...", "concat:..."), and nothing it names (a play list's entries)
    // is fetched from anywhere else.
    AVDictionary* openOptions = nullptr;
    av_dict_set(&openOptions, "protocol_whitelist", "file", 0);
    const int r = avformat_open_input(&raw, ("file:" + source).c_str(), nullptr, &openOptions);
    av_dict_free(&openOptions);
    if (r < 0) {
        reason = r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR)
                     ? platform::ErrorText(AVUNERROR(r))
                     : kConvertNotAudioText;
        return false;
    }
    fmt.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        reason = kConvertNotAudioText;
        return false;
    }
    streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        reason = kConvertNotAudioText;
        return false;
    }
    return true;
}

int64_t StatedDurationMs(const AVFormatContext* fmt, const AVStream* stream) {
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return fmt->duration / (AV_TIME_BASE / 1000);
    return -1;
}

// One conversion: the decoder, resampler and encoder, and the temporary file.
class TConversion {
  public:
    TConversion(const TConvertOptions& options, std::stop_token stop)
        : options_(options), stop_(std::move(stop)) {}
    ~TConversion() {
        file_.reset();
        if (!tempPath_.empty()) platform::RemoveFile(tempPath_);
    }

    TConvertResult Run(const std::string& source, const std::string& target);

  private:
    TConvertResult Fail(std::string reason) {
        TConvertResult r;
        r.Status = TConvertResult::TStatus::Failed;
        r.Reason = std::move(reason);
        return r;
    }
    // A file error: the caller tells a full player from the rest by its number.
    TConvertResult FailSystem(int error) {
        TConvertResult r = Fail(platform::ErrorText(error));
        r.SystemError = error;
        return r;
    }
    TConvertResult Cancelled() {
        TConvertResult r;
        r.Status = TConvertResult::TStatus::Cancelled;
        return r;
    }
    bool CreateTemp(const std::string& target);
    bool Write(const void* data, size_t size);
    bool StartSignal(const AVFrame& frame);
    bool Encode(const AVFrame* frame);
    bool Decode(const AVPacket* packet, bool& damaged);
    // The steps of Run: each answers the result that ends the conversion, or
    // nothing to go on.
    std::optional<TConvertResult> OpenDecoder(const AVStream* stream);
    std::optional<TConvertResult> DecodeAndEncode(AVFormatContext* fmt, int streamIndex);
    std::optional<TConvertResult> FinishMp3(size_t id3v2Size, const TSongTags& tags,
                                            const std::string& target);

    const TConvertOptions& options_;
    std::stop_token stop_;
    std::string tempPath_;
    std::unique_ptr<FILE, FileCloser> file_;
    int writeErrno_ = 0;

    std::unique_ptr<AVCodecContext, CodecFreer> decoder_;
    std::unique_ptr<AVFrame, FrameFreer> frame_{av_frame_alloc()};
    std::unique_ptr<SwrContext, SwrFreer> resampler_;
    std::unique_ptr<lame_global_flags, LameCloser> lame_;
    int channels_ = 0;
    int outRate_ = 0;
    int64_t decodedSamples_ = 0;
    int sourceRate_ = 0;
    std::vector<int16_t> pcm_;
    std::vector<unsigned char> mp3_;
};

bool TConversion::CreateTemp(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            target + "." + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
        const int fd = platform::CreateExclusiveFile(path);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            writeErrno_ = errno;
            return false;
        }
        tempPath_ = path;
        file_.reset(fdopen(fd, "w+b"));
        if (!file_) {
            writeErrno_ = errno;
            ::close(fd);
            return false;
        }
        std::setvbuf(file_.get(), nullptr, _IOFBF, 256 * 1024);
        return true;
    }
    writeErrno_ = EEXIST;
    return false;
}

bool TConversion::Write(const void* data, size_t size) {
    if (size == 0) return true;
    if (std::fwrite(data, 1, size, file_.get()) == size) return true;
    writeErrno_ = errno != 0 ? errno : EIO;
    return false;
}

// Sets up the resampler and the encoder from the first decoded frame.
bool TConversion::StartSignal(const AVFrame& frame) {
    sourceRate_ = frame.sample_rate;
    channels_ = frame.ch_layout.nb_channels == 1 ? 1 : 2;
    outRate_ =
        std::find(std::begin(kMpeg1Rates), std::end(kMpeg1Rates), frame.sample_rate) != std::end(kMpeg1Rates)
            ? frame.sample_rate
            : kMpeg1Rates[0];

    AVChannelLayout in{};
    // A layout without named channels (a WAV without a channel mask, say) is taken
    // as the usual one for its channel count.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&in, &frame.ch_layout);
    else
        av_channel_layout_default(&in, frame.ch_layout.nb_channels);
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels_);
    SwrContext* swr = nullptr;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, outRate_, &in, format, frame.sample_rate,
                                      0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (r < 0) return false;
    resampler_.reset(swr);
    // LAME takes 16-bit samples: a deeper source (24-bit, or the float output of
    // the lossy decoders) is dithered on the way down rather than cut.
    const int bits = decoder_->bits_per_raw_sample > 0 ? decoder_->bits_per_raw_sample
                                                       : av_get_bytes_per_sample(format) * 8;
    if (bits > 16) av_opt_set(swr, "dither_method", "triangular_hp", 0);
    if (swr_init(swr) < 0) return false;

    lame_.reset(lame_init());
    if (!lame_) return false;
    lame_global_flags* gf = lame_.get();
    lame_set_num_channels(gf, channels_);
    lame_set_in_samplerate(gf, outRate_);
    lame_set_out_samplerate(gf, outRate_);
    lame_set_mode(gf, channels_ == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, options_.BitRate);
    // An Info frame first: the frame count and the encoder delay, so that players
    // know the exact play time; LAME leaves room for it and fills it at the end.
    lame_set_bWriteVbrTag(gf, 1);
    lame_set_write_id3tag_automatic(gf, 0);
    return lame_init_params(gf) >= 0;
}

// Resamples one decoded frame (null: what the resampler still holds) and encodes it.
bool TConversion::Encode(const AVFrame* frame) {
    const int inSamples = frame != nullptr ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(resampler_.get(), inSamples);
    if (capacity < 0) return false;
    pcm_.resize(static_cast<size_t>(capacity) * channels_ + channels_);
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm_.data());
    const int samples = swr_convert(
        resampler_.get(), &out, capacity,
        frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (samples < 0) return false;
    if (samples == 0) return true;
    mp3_.resize(samples * 5 / 4 + 7200);
    const int bytes = channels_ == 2
                          ? lame_encode_buffer_interleaved(lame_.get(), pcm_.data(), samples, mp3_.data(),
                                                           static_cast<int>(mp3_.size()))
                          : lame_encode_buffer(lame_.get(), pcm_.data(), pcm_.data(), samples, mp3_.data(),
                                               static_cast<int>(mp3_.size()));
    return bytes >= 0 && Write(mp3_.data(), static_cast<size_t>(bytes));
}

// Hands one packet (null: the end of the stream) to the decoder and encodes every
// frame it gives back. damaged is set when the decoder refuses the data.
bool TConversion::Decode(const AVPacket* packet, bool& damaged) {
    int r = avcodec_send_packet(decoder_.get(), packet);
    if (r < 0 && r != AVERROR_EOF) {
        damaged = true;
        return false;
    }
    for (;;) {
        r = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) {
            damaged = true;
            return false;
        }
        if (!resampler_ && !StartSignal(*frame_)) return false;
        decodedSamples_ += frame_->nb_samples;
        const bool ok = Encode(frame_.get());
        av_frame_unref(frame_.get());
        if (!ok) return false;
    }
}

// A decoder for the stream, with the threads the options give it.
std::optional<TConvertResult> TConversion::OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return Fail(kConvertNotAudioText);
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream->codecpar) < 0)
        return Fail(kConvertNotAudioText);
    decoder_->thread_count = options_.DecoderThreads;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) return Fail(kConvertNotAudioText);
    return std::nullopt;
}

// Every packet of the stream decoded, resampled and encoded into the file,
// then the decoder and the encoder drained.
std::optional<TConvertResult> TConversion::DecodeAndEncode(AVFormatContext* fmt, int streamIndex) {
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    bool damaged = false;
    for (;;) {
        if (stop_.stop_requested()) return Cancelled();
        const int r = av_read_frame(fmt, packet.get());
        if (r == AVERROR_EOF) break;
        if (r < 0) return Fail(kConvertDamagedText);
        bool ok = true;
        if (packet->stream_index == streamIndex) ok = Decode(packet.get(), damaged);
        av_packet_unref(packet.get());
        if (!ok) {
            if (damaged) return Fail(kConvertDamagedText);
            return writeErrno_ != 0 ? FailSystem(writeErrno_) : Fail(kConvertNotAudioText);
        }
    }
    if (!Decode(nullptr, damaged) || !resampler_)
        return damaged || !resampler_ ? Fail(kConvertDamagedText) : FailSystem(writeErrno_);
    if (!Encode(nullptr)) return FailSystem(writeErrno_);
    return std::nullopt;
}

// The encoder's last frames, the Info frame where LAME left room for it (right
// after the ID3v2 tag), the ID3v1 tag; the file synced and given its name.
std::optional<TConvertResult> TConversion::FinishMp3(size_t id3v2Size, const TSongTags& tags,
                                                     const std::string& target) {
    mp3_.resize(7200);
    const int tail = lame_encode_flush(lame_.get(), mp3_.data(), static_cast<int>(mp3_.size()));
    if (tail < 0 || !Write(mp3_.data(), static_cast<size_t>(tail))) return FailSystem(writeErrno_);
    unsigned char info[2880];
    const size_t infoSize = lame_get_lametag_frame(lame_.get(), info, sizeof info);
    if (infoSize > 0 && infoSize <= sizeof info) {
        if (std::fflush(file_.get()) != 0 ||
            std::fseek(file_.get(), static_cast<long>(id3v2Size), SEEK_SET) != 0 || !Write(info, infoSize) ||
            std::fseek(file_.get(), 0, SEEK_END) != 0)
            return FailSystem(writeErrno_ != 0 ? writeErrno_ : errno);
    }
    const TagLib::ByteVector id3v1 = RenderId3v1(tags);
    if (!Write(id3v1.data(), id3v1.size()) || std::fflush(file_.get()) != 0 ||
        fsync(fileno(file_.get())) != 0)
        return FailSystem(writeErrno_ != 0 ? writeErrno_ : errno);
    if (std::fclose(file_.release()) != 0) return FailSystem(errno);
    if (!platform::RenameNoReplace(tempPath_, target))
        return Fail(errno == EEXIST ? kConvertTargetExistsText : platform::ErrorText(errno));
    tempPath_.clear();
    return std::nullopt;
}

TConvertResult TConversion::Run(const std::string& source, const std::string& target) {
    TFormat fmt;
    int streamIndex = -1;
    std::string reason;
    if (!OpenSource(source, fmt, streamIndex, reason)) return Fail(reason);
    const AVStream* stream = fmt->streams[streamIndex];
    if (auto failed = OpenDecoder(stream)) return *failed;

    const TSongTags tags = TagsOf(fmt.get(), stream);
    if (!CreateTemp(target)) return FailSystem(writeErrno_);
    const TagLib::ByteVector id3v2 = RenderId3v2(tags, CoverOf(fmt.get()));
    if (!Write(id3v2.data(), id3v2.size())) return FailSystem(writeErrno_);
    if (auto ended = DecodeAndEncode(fmt.get(), streamIndex)) return *ended;

    const int64_t decodedMs = decodedSamples_ * 1000 / sourceRate_;
    if (const int64_t stated = StatedDurationMs(fmt.get(), stream);
        stated > 0 && decodedMs + kCutShortToleranceMs < stated)
        return Fail(kConvertCutShortText);
    if (auto failed = FinishMp3(id3v2.size(), tags, target)) return *failed;

    TConvertResult result;
    result.Status = TConvertResult::TStatus::Converted;
    result.DurationMs = decodedMs;
    return result;
}

TSourceSong ReadSource(const std::string& source) {
    TSourceSong song;
    TFormat fmt;
    int streamIndex = -1;
    if (!OpenSource(source, fmt, streamIndex, song.Problem)) return song;
    const AVStream* stream = fmt->streams[streamIndex];
    song.Valid = true;
    song.Tags = TagsOf(fmt.get(), stream);
    song.DurationMs = StatedDurationMs(fmt.get(), stream);
    if (const std::optional<TCover> cover = CoverOf(fmt.get())) song.CoverBytes = cover->Size;
    return song;
}

// The module's one converter.
class TFfmpegLameConverter final : public TConverter {
  public:
    TSourceSong ReadSourceSong(const std::string& source) const override { return ReadSource(source); }
    TConvertResult ConvertToMp3(const std::string& source, const std::string& target,
                                const TConvertOptions& options, std::stop_token stop) const override {
        TConversion conversion(options, std::move(stop));
        return conversion.Run(source, target);
    }
};

}  // namespace
}  // namespace velmora

extern "C" __attribute__((visibility("default"))) const velmora::TConverter* VelmoraConverterEntry(
    int interfaceVersion) {
    static const velmora::TFfmpegLameConverter converter;
    return interfaceVersion == velmora::kConverterInterfaceVersion ? &converter : nullptr;
}

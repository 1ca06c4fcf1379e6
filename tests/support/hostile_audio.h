// Small audio files whose headers lie about themselves, made in code: rates,
// channel counts, chunk and frame sizes and durations that no song has. The
// tests of the probe and the decoder and the fuzz harnesses' seeds use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::string le16(uint16_t v) { return {char(v & 0xff), char(v >> 8)}; }
inline std::string le32(uint32_t v) {
    return {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}
inline std::string be32(uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}
inline std::string be16(uint16_t v) { return {char(v >> 8), char(v & 0xff)}; }

// The fmt chunk of a WAV file; a zero byte rate or block align is computed.
struct WavFormat {
    uint16_t tag = 1;  // PCM
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
};

inline std::string riffChunk(const std::string& id, const std::string& payload) {
    return id + le32(uint32_t(payload.size())) + payload + (payload.size() % 2 ? "\0" : "");
}

inline std::string fmtChunk(const WavFormat& f) {
    const uint16_t align = f.blockAlign ? f.blockAlign : uint16_t(f.channels * f.bits / 8);
    const uint32_t byteRate = f.byteRate ? f.byteRate : f.rate * align;
    return riffChunk("fmt ", le16(f.tag) + le16(f.channels) + le32(f.rate) + le32(byteRate) +
                                 le16(align) + le16(f.bits));
}

// A WAV file: RIFF header, fmt, any chunks given, then `dataBytes` bytes of a
// quiet saw as its data chunk (which says it holds that many).
inline std::string wavFile(const WavFormat& f, size_t dataBytes, const std::string& chunks = {}) {
    std::string data(dataBytes, '\0');
    for (size_t i = 0; i < dataBytes; ++i) data[i] = char((i * 37) & 0x3f);
    const std::string body =
        "WAVE" + fmtChunk(f) + chunks + "data" + le32(uint32_t(dataBytes)) + data;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// An MPEG-1 Layer III frame of silence at 44.1 kHz, 128 kbit/s, stereo.
inline std::string mp3Frame() {
    std::string frame(417, '\0');
    frame[0] = char(0xff);
    frame[1] = char(0xfb);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    return frame;
}

// An MP3 file whose first frame holds a Xing header that says the song has
// `frames` frames, then `audioFrames` frames of silence.
inline std::string xingMp3(uint32_t frames, int audioFrames) {
    std::string first = mp3Frame();
    first.replace(36, 12, "Xing" + be32(1) + be32(frames));
    std::string file = first;
    for (int i = 0; i < audioFrames; ++i) file += mp3Frame();
    return file;
}

// An ID3v2 size: 28 bits in four bytes of seven.
inline std::string synchsafe(uint32_t v) {
    return {char((v >> 21) & 0x7f), char((v >> 14) & 0x7f), char((v >> 7) & 0x7f), char(v & 0x7f)};
}

// An MP4 box.
inline std::string box(const std::string& type, const std::string& payload) {
    return be32(uint32_t(8 + payload.size())) + type + payload;
}
inline std::string fullBox(const std::string& type, uint32_t versionFlags,
                           const std::string& payload) {
    return box(type, be32(versionFlags) + payload);
}

// A QuickTime audio file with one track of the codec asked ("mp4a", AAC
// with its decoder's configuration; "sowt", 16-bit PCM) whose sample
// description (version 2, where the rate is a double) and sample tables say
// what is asked.
inline std::string m4aFile(const std::string& codec, double rate, uint32_t channels,
                           uint32_t sampleCount, uint32_t timescale) {
    std::string rateBytes(8, '\0');
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof rate);
    __builtin_memcpy(&bits, &rate, sizeof bits);
    for (int i = 0; i < 8; ++i) rateBytes[size_t(i)] = char(bits >> (56 - 8 * i));
    // SoundDescription version 2.
    const std::string esds =
        codec != "mp4a"
            ? std::string()
            : fullBox("esds", 0,
                      std::string("\x03\x19\x00\x01\x00\x04\x11\x40\x15\x00\x00\x00\x00"
                                  "\x00\x00\x00\x00\x00\x00\x00\x05\x02\x12\x10\x06\x01\x02",
                                  27));
    const std::string mp4a =
        box(codec, std::string(6, '\0') + be16(1) + be16(2) + std::string(6, '\0') + be16(3) +
                       be16(16) + be16(0xfffe) + be16(0) + be32(0x00010000) + be32(72) + rateBytes +
                       be32(channels) + be32(0x7f000000) + be32(16) + be32(0) + be32(0) +
                       be32(1024) + esds);
    const std::string stbl =
        box("stbl", fullBox("stsd", 0, be32(1) + mp4a) +
                        fullBox("stts", 0, be32(1) + be32(sampleCount) + be32(1024)) +
                        fullBox("stsc", 0, be32(1) + be32(1) + be32(sampleCount) + be32(1)) +
                        fullBox("stsz", 0, be32(0) + be32(sampleCount) + be32(0)) +
                        fullBox("stco", 0, be32(1) + be32(0)));
    const std::string mdia =
        box("mdia",
            fullBox("mdhd", 0,
                    be32(0) + be32(0) + be32(timescale) + be32(sampleCount * 1024) + be16(0x55c4) +
                        be16(0)) +
                fullBox("hdlr", 0, be32(0) + "soun" + std::string(12, '\0') + "snd\0") +
                box("minf", fullBox("smhd", 0, be32(0)) +
                                box("dinf", fullBox("dref", 0, be32(1) + fullBox("url ", 1, ""))) +
                                stbl));
    const std::string trak =
        box("trak", fullBox("tkhd", 7, be32(0) + be32(0) + be32(1) + be32(0) + be32(0)) + mdia);
    const std::string moov =
        box("moov", fullBox("mvhd", 0,
                            be32(0) + be32(0) + be32(timescale) + be32(sampleCount * 1024) +
                                be32(0x00010000) + be16(0x0100) + std::string(70, '\0') + be32(2)) +
                        trak);
    return box("ftyp", "qt  " + be32(0) + "qt  ") + moov + box("mdat", std::string(64, 0));
}

struct HostileAudio {
    const char* name;  // with the extension that the file would have
    std::string bytes;
};

// What each of the probe, the decoder and the command must refuse before
// allocating for it. Small enough for a fuzz corpus, except the first.
inline std::vector<HostileAudio> hostileAudio() {
    WavFormat mono{1, 1, 44100, 16};
    std::vector<HostileAudio> files;
    {
        WavFormat f = mono;
        f.rate = 1'000'000'000;
        files.push_back({"rate-1000000000-2mb.wav", wavFile(f, 2 * 1024 * 1024)});
        files.push_back({"rate-1000000000.wav", wavFile(f, 2000)});
        f.rate = 2'000'000;
        files.push_back({"rate-2000000.wav", wavFile(f, 2000)});
        f.rate = 2'097'168'000;
        files.push_back({"rate-2097168000.wav", wavFile(f, 362)});
        f.rate = 384'001;
        files.push_back({"rate-384001.wav", wavFile(f, 2000)});
        f.rate = 7'999;
        files.push_back({"rate-7999.wav", wavFile(f, 2000)});
    }
    {
        WavFormat f{1, 2, 1, 16};
        files.push_back({"rate-1-stereo.wav", wavFile(f, 4760)});
    }
    {
        // A LIST chunk that claims nearly 4 GB in a file of 132 bytes.
        const std::string list = "LIST" + le32(0xffffffed) + "INFOINAM" + le32(0x7ffffff0) + "x";
        std::string wav = "RIFF" + le32(124) + "WAVE" + fmtChunk(mono) + list;
        wav += "data" + le32(uint32_t(132 - wav.size() - 8));
        wav.resize(132, '\x10');
        files.push_back({"list-ffffffed.wav", wav});
    }
    {
        WavFormat f{1, 513, 44100, 16};
        files.push_back({"channels-513.wav", wavFile(f, 59)});
        f.channels = 9;
        files.push_back({"channels-9.wav", wavFile(f, 180)});
    }
    {
        // A block of nearly 64 KB and a byte rate of 4 GB/s, in 8 channels.
        WavFormat f{1, 8, 48000, 16, 0xffffffff, 0xffff};
        files.push_back({"block-65535.wav", wavFile(f, 300)});
    }
    {
        // An ID3v2.4 tag whose one unsynchronised frame claims 256 MB.
        const std::string frame = "TIT2" + synchsafe(0x0fffffff) + "\x00\x02" + "\x03title";
        const std::string tag = "ID3\x04\x00\x00" + synchsafe(0x0fffffff) + frame;
        files.push_back({"id3-frame-256mb.mp3", tag + mp3Frame()});
    }
    files.push_back({"rate-2097168000.m4a", m4aFile("sowt", 2'097'168'000.0, 2, 4, 44100)});
    files.push_back({"channels-513.m4a", m4aFile("sowt", 44100.0, 513, 4, 44100)});
    files.push_back({"samples-1g.m4a", m4aFile("mp4a", 44100.0, 2, 0x3fffffff, 44100)});
    return files;
}

}  // namespace testsupport

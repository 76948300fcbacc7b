#include "platform/WavFileAudioDriver.h"

#include "platform/FileLock.h"
#include "platform/KnownFolders.h"
#include "platform/RegularFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform::audio {

namespace {

std::mutex wavFilePathMutex;
std::string wavFilePath;
std::string wavFileInUse;
// Other names tried when the file is in use: "-2" to this.
constexpr int kMaxWavFileAlternatives = 99;

// Integer samples: RIFF/WAVE, a 16-byte "fmt " chunk with format 1 and the
// "data" chunk's size. Floats (format 3) are not PCM, so their "fmt " chunk
// carries the extension size (0) and a "fact" chunk counts the frames.
constexpr uint32_t kPcmHeaderBytes = 44;
constexpr uint32_t kFloatHeaderBytes = 58;
constexpr uint32_t kMaxHeaderBytes = kFloatHeaderBytes;
// The RIFF size field counts 32 bits.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - (kMaxHeaderBytes - 8);

bool isFloatType(SampleType type)
{
    return type == kFloat32LSB || type == kFloat32MSB || type == kFloat64LSB || type == kFloat64MSB;
}

bool isMsbType(SampleType type)
{
    return type < kInt16LSB;
}

uint32_t wavHeaderBytes(SampleType type)
{
    return isFloatType(type) ? kFloatHeaderBytes : kPcmHeaderBytes;
}

void putLittleEndian(uint8_t* target, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        target[i] = uint8_t(value >> (8 * i));
}

// Fills wavHeaderBytes(type) bytes.
void makeWavHeader(uint8_t* header, SampleType type, int32_t channels, uint32_t rate, uint32_t dataBytes)
{
    const bool isFloat = isFloatType(type);
    const uint32_t headerBytes = wavHeaderBytes(type);
    const auto sampleBytes = uint32_t(sampleTypeBytes(type));
    const uint32_t blockAlign = sampleBytes * uint32_t(channels);
    std::memcpy(header, "RIFF", 4);
    putLittleEndian(header + 4, headerBytes - 8 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLittleEndian(header + 16, isFloat ? 18 : 16, 4);
    putLittleEndian(header + 20, isFloat ? 3 : 1, 2);
    putLittleEndian(header + 22, uint32_t(channels), 2);
    putLittleEndian(header + 24, rate, 4);
    putLittleEndian(header + 28, rate * blockAlign, 4);
    putLittleEndian(header + 32, blockAlign, 2);
    putLittleEndian(header + 34, 8 * sampleBytes, 2);
    uint8_t* data = header + 36;
    if (isFloat) {
        putLittleEndian(header + 36, 0, 2);
        std::memcpy(header + 38, "fact", 4);
        putLittleEndian(header + 42, 4, 4);
        putLittleEndian(header + 46, dataBytes / blockAlign, 4);
        data = header + 50;
    }
    std::memcpy(data, "data", 4);
    putLittleEndian(data + 4, dataBytes, 4);
}

std::string alternativeWavName(const std::string& path, int number)
{
    const std::filesystem::path wanted(path);
    std::filesystem::path other = wanted;
    other.replace_filename(wanted.stem().string() + "-" + std::to_string(number) + wanted.extension().string());
    return other.string();
}

// The wanted file, or the first other name no other program records into,
// locked and emptied; null (error set) when one cannot be opened at all.
std::FILE* openOwnRecording(const std::string& wanted, std::string& used, int& error)
{
    for (int number = 1; number <= kMaxWavFileAlternatives; ++number) {
        used = number == 1 ? wanted : alternativeWavName(wanted, number);
        std::FILE* file = openRegularFileKeepingContents(used, error);
        if (file == nullptr)
            return nullptr;
        if (lockWholeFile(descriptorOf(file), false)) {
            if (truncateStream(file, 0))
                return file;
            error = errno;
            std::fclose(file);
            return nullptr;
        }
        std::fclose(file);
    }
    error = EBUSY;
    return nullptr;
}

} // namespace

void setWavFilePath(const std::string& path)
{
    std::lock_guard lock(wavFilePathMutex);
    wavFilePath = path;
}

std::string getWavFilePath()
{
    std::lock_guard lock(wavFilePathMutex);
    if (!wavFilePath.empty())
        return wavFilePath;
    const auto data = knownFolderPath(KnownFolder::kLocalData);
    return data ? *data + "/tessaro/output.wav" : std::string("tessaro-output.wav");
}

std::string getWavFileInUse()
{
    std::lock_guard lock(wavFilePathMutex);
    return wavFileInUse;
}

WavFileAudioDriver::WavFileAudioDriver(std::shared_ptr<SimulatedDevice> device)
    : SimulatedAudioDriver(std::move(device))
{
}

WavFileAudioDriver::~WavFileAudioDriver()
{
    // The card must be quiet before the file goes.
    stopCard();
    closeFile();
}

Error WavFileAudioDriver::buffersCreated()
{
    const SampleType type = openConfig().outputType;
    sampleBytes_ = sampleTypeBytes(type);
    swapBytes_ = isMsbType(type);
    channels_ = openConfig().outputs;
    for (int32_t index : {0, 1}) {
        halves_[index].assign(size_t(channels_), nullptr);
        for (const BufferInfo& info : buffers()) {
            if (info.isInput == 0)
                halves_[index][size_t(info.channel)] = static_cast<const uint8_t*>(info.buffers[index]);
        }
    }
    interleaved_.assign(size_t(frames()) * size_t(channels_) * size_t(sampleBytes_), 0);
    return kOk;
}

Error WavFileAudioDriver::starting()
{
    // Nothing to record in a type outside the table.
    if (sampleBytes_ == 0 || channels_ == 0)
        return kInvalidMode;
    closeFile();
    const std::string path = getWavFilePath();
    std::error_code ignored;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    int error = 0;
    std::string used;
    file_ = openOwnRecording(path, used, error);
    if (file_ == nullptr)
        return kHardwareMalfunction;
    {
        std::lock_guard lock(wavFilePathMutex);
        wavFileInUse = used;
    }
    uint8_t header[kMaxHeaderBytes];
    double rate = 0.0;
    getSampleRate(&rate);
    fileRate_ = uint32_t(rate);
    makeWavHeader(header, openConfig().outputType, channels_, fileRate_, 0);
    dataBytes_ = 0;
    framesSinceHeader_ = 0;
    // The first write also makes the stream's buffer, here rather than on the card thread.
    const size_t headerBytes = wavHeaderBytes(openConfig().outputType);
    writeFailed_ = std::fwrite(header, 1, headerBytes, file_) != headerBytes;
    if (writeFailed_) {
        closeFile();
        return kHardwareMalfunction;
    }
    return kOk;
}

void WavFileAudioDriver::afterSwitch(int32_t index)
{
    if (file_ == nullptr || writeFailed_)
        return;
    const size_t frameBytes = size_t(channels_) * size_t(sampleBytes_);
    const size_t bytes = size_t(frames()) * frameBytes;
    if (dataBytes_ + bytes > kMaxWavDataBytes)
        return;
    const auto sampleBytes = size_t(sampleBytes_);
    for (size_t channel = 0; channel < size_t(channels_); ++channel) {
        const uint8_t* source = halves_[index][channel];
        uint8_t* target = interleaved_.data() + channel * sampleBytes;
        for (int32_t frame = 0; frame < frames(); ++frame, target += frameBytes) {
            if (source == nullptr)
                std::memset(target, 0, sampleBytes);
            else if (swapBytes_)
                std::reverse_copy(source + size_t(frame) * sampleBytes, source + size_t(frame + 1) * sampleBytes,
                                  target);
            else
                std::memcpy(target, source + size_t(frame) * sampleBytes, sampleBytes);
        }
    }
    // A failed write (a full disk) ends the recording; the header keeps what was written.
    if (std::fwrite(interleaved_.data(), 1, bytes, file_) != bytes) {
        writeFailed_ = true;
        return;
    }
    dataBytes_ += bytes;
    framesSinceHeader_ += uint32_t(frames());
    if (framesSinceHeader_ >= fileRate_) {
        framesSinceHeader_ = 0;
        updateHeader();
    }
}

void WavFileAudioDriver::updateHeader()
{
    // What the header counts must be on disk first; later bytes past it are
    // left out by a reader.
    if (std::fflush(file_) != 0)
        return;
    uint8_t header[kMaxHeaderBytes];
    const SampleType type = openConfig().outputType;
    makeWavHeader(header, type, channels_, fileRate_, uint32_t(dataBytes_));
    [[maybe_unused]] const ssize_t written = ::pwrite(descriptorOf(file_), header, wavHeaderBytes(type), 0);
}

void WavFileAudioDriver::stopped()
{
    closeFile();
}

void WavFileAudioDriver::closeFile()
{
    if (file_ == nullptr)
        return;
    uint8_t header[kMaxHeaderBytes];
    const SampleType type = openConfig().outputType;
    makeWavHeader(header, type, channels_, fileRate_, uint32_t(dataBytes_));
    // A partial last write leaves bytes past the counted data; cut them.
    std::fflush(file_);
    truncateStream(file_, wavHeaderBytes(type) + dataBytes_);
    if (std::fseek(file_, 0, SEEK_SET) == 0)
        std::fwrite(header, 1, wavHeaderBytes(type), file_);
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace platform::audio

#include "import/module/Zip64Archive.h"

namespace velmora
{
namespace
{
constexpr uint32_t kEndRecord = 0x06054b50, kZip64EndRecord = 0x06064b50, kZip64Locator = 0x07064b50;
constexpr uint32_t kCentralEntry = 0x02014b50, kLocalHeader = 0x04034b50;
constexpr uint64_t kEndRecordBytes = 22, kCentralEntryBytes = 46, kLocalHeaderBytes = 30;
constexpr uint32_t kSeeZip64 = 0xFFFFFFFF;

uint64_t u64le (const ModuleBytes& bytes, uint64_t at)
{
    return bytes.has (at, 8) ? (uint64_t) bytes.u32le (at) | (uint64_t) bytes.u32le (at + 4) << 32 : 0;
}

// The end of central directory record, searched back over the longest comment it may have.
bool findEndRecord (const ModuleBytes& bytes, uint64_t& at)
{
    if (bytes.size() < kEndRecordBytes)
        return false;
    const uint64_t last = bytes.size() - kEndRecordBytes;
    const uint64_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    for (uint64_t position = last + 1; position-- > first;)
        if (bytes.u32le (position) == kEndRecord)
        {
            at = position;
            return true;
        }
    return false;
}

struct CentralDirectory
{
    uint64_t offset = 0, size = 0;
    bool zip64 = false;
};

bool findCentralDirectory (const ModuleBytes& bytes, CentralDirectory& directory)
{
    uint64_t end = 0;
    if (! findEndRecord (bytes, end))
        return false;
    directory.offset = bytes.u32le (end + 16);
    directory.size = bytes.u32le (end + 12);
    if (end >= 20 && bytes.u32le (end - 20) == kZip64Locator)
    {
        const uint64_t record = u64le (bytes, end - 20 + 8);
        if (bytes.u32le (record) != kZip64EndRecord || ! bytes.has (record, 56))
            return false;
        directory.size = u64le (bytes, record + 40);
        directory.offset = u64le (bytes, record + 48);
        directory.zip64 = true;
    }
    return bytes.has (directory.offset, directory.size);
}

juce::String entryName (const ModuleBytes& bytes, uint64_t at, uint64_t length)
{
    const auto* text = reinterpret_cast<const char*> (bytes.data() + at);
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);
    juce::String name;
    for (uint64_t i = 0; i < length; ++i)
        name += (juce::juce_wchar) bytes.u8 (at + i);
    return name;
}

// Reads the entries; `sawZip64` tells whether any needed its Zip64 field.
std::vector<Zip64Entry> readDirectory (const ModuleBytes& bytes, const CentralDirectory& directory, bool& sawZip64)
{
    std::vector<Zip64Entry> entries;
    sawZip64 = directory.zip64;
    const uint64_t end = directory.offset + directory.size;
    for (uint64_t at = directory.offset; at + kCentralEntryBytes <= end && bytes.u32le (at) == kCentralEntry;)
    {
        const uint64_t nameLength = bytes.u16le (at + 28), extraLength = bytes.u16le (at + 30),
                       commentLength = bytes.u16le (at + 32);
        const uint64_t next = at + kCentralEntryBytes + nameLength + extraLength + commentLength;
        if (next > end)
            break;
        Zip64Entry entry;
        entry.method = bytes.u16le (at + 10);
        const uint32_t compressed = bytes.u32le (at + 20), uncompressed = bytes.u32le (at + 24), offset = bytes.u32le (at + 42);
        entry.compressedSize = compressed;
        entry.uncompressedSize = uncompressed;
        entry.localHeaderOffset = offset;
        entry.name = entryName (bytes, at + kCentralEntryBytes, nameLength);

        // The Zip64 field holds, in this order, only the values whose 32-bit field says so.
        const uint64_t extraEnd = at + kCentralEntryBytes + nameLength + extraLength;
        for (uint64_t field = at + kCentralEntryBytes + nameLength; field + 4 <= extraEnd;)
        {
            const uint64_t fieldEnd = field + 4 + bytes.u16le (field + 2);
            if (fieldEnd > extraEnd)
                break;
            if (bytes.u16le (field) == 0x0001)
            {
                uint64_t value = field + 4;
                const auto take = [&] (uint64_t& target) {
                    if (value + 8 <= fieldEnd)
                        target = u64le (bytes, value);
                    value += 8;
                };
                if (uncompressed == kSeeZip64)
                    take (entry.uncompressedSize);
                if (compressed == kSeeZip64)
                    take (entry.compressedSize);
                if (offset == kSeeZip64)
                    take (entry.localHeaderOffset);
            }
            field = fieldEnd;
        }
        sawZip64 = sawZip64 || compressed == kSeeZip64 || uncompressed == kSeeZip64 || offset == kSeeZip64;
        entries.push_back (std::move (entry));
        at = next;
    }
    return entries;
}
} // namespace

bool usesZip64 (const ModuleBytes& bytes)
{
    CentralDirectory directory;
    if (! findCentralDirectory (bytes, directory))
        return false;
    bool sawZip64 = false;
    readDirectory (bytes, directory, sawZip64);
    return sawZip64;
}

std::vector<Zip64Entry> listZip64Entries (const ModuleBytes& bytes)
{
    CentralDirectory directory;
    if (! findCentralDirectory (bytes, directory))
        return {};
    bool sawZip64 = false;
    return readDirectory (bytes, directory, sawZip64);
}

bool readZip64Entry (const ModuleBytes& bytes, const Zip64Entry& entry, uint64_t maxBytes, juce::MemoryBlock& content)
{
    const uint64_t at = entry.localHeaderOffset;
    if (bytes.u32le (at) != kLocalHeader || ! bytes.has (at, kLocalHeaderBytes) || entry.uncompressedSize > maxBytes)
        return false;
    const uint64_t data = at + kLocalHeaderBytes + bytes.u16le (at + 26) + bytes.u16le (at + 28);
    if (! bytes.has (data, entry.compressedSize))
        return false;
    content.reset();
    if (entry.method == 0)
    {
        if (entry.compressedSize != entry.uncompressedSize)
            return false;
        content.append (bytes.data() + data, (size_t) entry.compressedSize);
        return true;
    }
    if (entry.method != 8)
        return false;
    juce::MemoryInputStream packed (bytes.data() + data, (size_t) entry.compressedSize, false);
    juce::GZIPDecompressorInputStream inflated (&packed, false, juce::GZIPDecompressorInputStream::deflateFormat);
    // The stated size may lie; never read more than the caller takes.
    inflated.readIntoMemoryBlock (content, (ssize_t) maxBytes + 1);
    return content.getSize() == entry.uncompressedSize;
}
} // namespace velmora

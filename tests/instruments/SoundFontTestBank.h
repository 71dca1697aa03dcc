/*
 * Turns lists of presets, instruments and samples held in public fields into the bytes of a RIFF
 * file. A test fills the fields by hand or starts from sine(), then calls build(), which changes
 * nothing in the object and can be called again. build() fills one byte buffer per record table,
 * wraps the buffers in chunks, and nests those in three LIST chunks and the outer RIFF. Tables
 * refer to each other by record index, worked out from the buffer size so far, so each index must
 * be taken before the records it points to are appended.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Writes small SoundFont 2 banks chunk by chunk, so tests can build exactly
// the records a case needs.
namespace velmora::test
{
struct Sf2Gen
{
    uint16_t op;
    uint16_t amount;
};

// Packs a low and a high bound into one amount, low bound in the low byte: lo 60 and hi 72 give
// 0x483C. Both must lie in 0 to 255, since neither is masked.
inline Sf2Gen sf2Range (uint16_t op, int lo, int hi) { return { op, (uint16_t) (lo | (hi << 8)) }; }
// Goes through int16_t so negative amounts keep their two's complement bits: -100 is stored as
// 0xFF9C.
inline Sf2Gen sf2Gen (uint16_t op, int amount) { return { op, (uint16_t) (int16_t) amount }; }

struct Sf2Sample
{
    std::string name = "Sine";
    // Positions count samples from the start of pcm. They are written as given and not checked
    // against its size, so a test can describe a range that does not fit.
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    uint32_t rate = 44100;
    uint8_t key = 69;
    int8_t correction = 0;
    uint16_t type = 1;
};

struct Sf2Preset
{
    std::string name = "Preset";
    uint16_t number = 0;
    uint16_t bank = 0;
    std::vector<std::vector<Sf2Gen>> zones; // generator lists, one per bag
};

struct Sf2Instrument
{
    std::string name = "Inst";
    std::vector<std::vector<Sf2Gen>> zones;
};

class TestSf2
{
public:
    std::string infoName = "Test Bank";
    std::vector<int16_t> pcm;
    std::vector<uint8_t> sm24;
    // sm24 is written only when this is set, and its bytes go out as given, whatever the length of
    // pcm.
    bool writeSm24 = false;
    std::vector<Sf2Preset> presets;
    std::vector<Sf2Instrument> instruments;
    std::vector<Sf2Sample> samples;
    std::string formType = "sfbk";

    // One 440 Hz sine at 44.1 kHz (one second, looped), one instrument, one
    // preset "Sine" in bank 0.
    static TestSf2 sine()
    {
        TestSf2 bank;
        for (int i = 0; i < 44100; ++i)
            bank.pcm.push_back ((int16_t) std::lround (16000.0 * std::sin (2.0 * 3.141592653589793 * 440.0 * i / 44100.0)));
        bank.samples.push_back ({ "Sine", 0, 44100, 1000, 43000, 44100, 69, 0, 1 });
        bank.instruments.push_back ({ "Sine Inst", { { sf2Gen (53, 0) } } });
        bank.presets.push_back ({ "Sine", 0, 0, { { sf2Gen (41, 0) } } });
        return bank;
    }

    std::vector<uint8_t> build() const
    {
        Bytes info, sdta, pdta;
        info.id ("INFO");
        // The size counts a terminating zero and is rounded up to even: "Test Bank" takes 9 + 1 =
        // 10 bytes, a four-letter name 5 + 1 = 6. An empty name leaves the INAM chunk out.
        if (! infoName.empty())
            info.chunk ("INAM", fixedName (infoName, infoName.size() + 1 + (infoName.size() + 1) % 2));
        sdta.id ("sdta");
        Bytes smpl;
        for (auto s : pcm)
            smpl.u16 ((uint16_t) s);
        for (int i = 0; i < 46; ++i)
            smpl.u16 (0); // the standard's zero padding after the samples
        sdta.chunk ("smpl", smpl.data);
        if (writeSm24)
            sdta.chunk ("sm24", sm24);

        Bytes phdr, pbag, pgen, pmod, inst, ibag, igen, imod, shdr;
        for (const auto& p : presets)
        {
            phdr.raw (fixedName (p.name, 20));
            phdr.u16 (p.number);
            phdr.u16 (p.bank);
            // A bag record is 4 bytes, so this is the index of the preset's first bag. It must be
            // read before writeBags grows the table.
            phdr.u16 ((uint16_t) (pbag.data.size() / 4));
            phdr.u32 (0), phdr.u32 (0), phdr.u32 (0);
            writeBags (p.zones, pbag, pgen);
        }
        // A preset's bags end where the next record's begin, so the last real preset needs this
        // closing record to bound it.
        phdr.raw (fixedName ("EOP", 20));
        phdr.u16 (0), phdr.u16 (0), phdr.u16 ((uint16_t) (pbag.data.size() / 4));
        phdr.u32 (0), phdr.u32 (0), phdr.u32 (0);
        terminateBags (pbag, pgen);

        for (const auto& i : instruments)
        {
            inst.raw (fixedName (i.name, 20));
            inst.u16 ((uint16_t) (ibag.data.size() / 4));
            writeBags (i.zones, ibag, igen);
        }
        inst.raw (fixedName ("EOI", 20));
        inst.u16 ((uint16_t) (ibag.data.size() / 4));
        terminateBags (ibag, igen);

        for (const auto& s : samples)
            writeSample (shdr, s);
        writeSample (shdr, { "EOS", 0, 0, 0, 0, 0, 0, 0, 0 });
        // One all-zero modulator record per table; the bags all give modulator index 0, so no zone
        // has modulators.
        pmod.raw (std::vector<uint8_t> (10, 0));
        imod.raw (std::vector<uint8_t> (10, 0));

        pdta.id ("pdta");
        pdta.chunk ("phdr", phdr.data);
        pdta.chunk ("pbag", pbag.data);
        pdta.chunk ("pmod", pmod.data);
        pdta.chunk ("pgen", pgen.data);
        pdta.chunk ("inst", inst.data);
        pdta.chunk ("ibag", ibag.data);
        pdta.chunk ("imod", imod.data);
        pdta.chunk ("igen", igen.data);
        pdta.chunk ("shdr", shdr.data);

        Bytes body;
        body.id (formType.c_str());
        body.chunk ("LIST", info.data);
        body.chunk ("LIST", sdta.data);
        body.chunk ("LIST", pdta.data);
        Bytes riff;
        riff.chunk ("RIFF", body.data);
        return riff.data;
    }

private:
    struct Bytes
    {
        std::vector<uint8_t> data;
        void u16 (uint16_t v) { data.push_back ((uint8_t) v), data.push_back ((uint8_t) (v >> 8)); }
        void u32 (uint32_t v) { u16 ((uint16_t) v), u16 ((uint16_t) (v >> 16)); }
        // Copies exactly four bytes with no terminator, so the pointer must have four readable
        // bytes.
        void id (const char* four) { data.insert (data.end(), four, four + 4); }
        void raw (const std::vector<uint8_t>& bytes) { data.insert (data.end(), bytes.begin(), bytes.end()); }
        void chunk (const char* four, const std::vector<uint8_t>& payload)
        {
            id (four);
            u32 ((uint32_t) payload.size());
            raw (payload);
            // RIFF chunks start on even offsets. The pad byte comes after the payload and is not
            // counted in the size written above.
            if (payload.size() % 2 != 0)
                data.push_back (0);
        }
    };

    static std::vector<uint8_t> fixedName (const std::string& name, size_t size)
    {
        // Short names are filled with zeros and long ones cut; a name of exactly size characters
        // ends without a zero.
        std::vector<uint8_t> bytes (size, 0);
        for (size_t i = 0; i < name.size() && i < size; ++i)
            bytes[i] = (uint8_t) name[i];
        return bytes;
    }

    static void writeBags (const std::vector<std::vector<Sf2Gen>>& zones, Bytes& bags, Bytes& gens)
    {
        for (const auto& zone : zones)
        {
            // Generator records are also 4 bytes. An empty zone gets the same index as the bag
            // after it, which marks it as having no generators.
            bags.u16 ((uint16_t) (gens.data.size() / 4));
            bags.u16 (0);
            for (const auto& g : zone)
                gens.u16 (g.op), gens.u16 (g.amount);
        }
    }

    static void terminateBags (Bytes& bags, Bytes& gens)
    {
        // Call once, after the last writeBags for the table: this bag bounds the last zone, and
        // its index is taken before the closing generator is added.
        bags.u16 ((uint16_t) (gens.data.size() / 4));
        bags.u16 (0);
        gens.u32 (0);
    }

    static void writeSample (Bytes& shdr, const Sf2Sample& s)
    {
        // One record is 46 bytes: 20 of name, five 32-bit fields, two single bytes and two 16-bit
        // fields.
        shdr.raw (fixedName (s.name, 20));
        shdr.u32 (s.start), shdr.u32 (s.end), shdr.u32 (s.loopStart), shdr.u32 (s.loopEnd), shdr.u32 (s.rate);
        shdr.data.push_back (s.key);
        shdr.data.push_back ((uint8_t) s.correction);
        shdr.u16 (0);
        shdr.u16 (s.type);
    }
};
} // namespace velmora::test

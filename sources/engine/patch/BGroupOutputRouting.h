#pragma once
// A group's channel mixing matrix for one output channel count N (1 to 16):
// row r is output channel r, holding one 4-bit code per voice channel 0..15.
// A group keeps all sixteen counts at once so that changing the instrument's
// output width never loses a matrix.

#include <cstdint>
#include <cstring>

class BGroupOutputRoutingBase {
public:
    static constexpr int32_t kColumns = 16;
    static constexpr uint8_t kMaxCell = 15;

    BGroupOutputRoutingBase() = default;
    BGroupOutputRoutingBase(const BGroupOutputRoutingBase&) = default;
    BGroupOutputRoutingBase& operator=(const BGroupOutputRoutingBase&) = default;
    virtual ~BGroupOutputRoutingBase() = default;

    // All rows 0.
    virtual void Clear() = 0;
    // Writes the 4-bit code of (column, row) and keeps the other half of the
    // byte. Column, row and value come from editors and scripts: anything
    // outside the matrix or above 15 is refused (false) and nothing changes.
    virtual bool SetCell(int32_t column, int32_t row, int32_t value) = 0;
    // The code of (column, row), 0 outside the matrix.
    virtual uint8_t GetCell(int32_t column, int32_t row) const = 0;

    virtual int32_t GetRowCount() const = 0;
    // The row as stored: byte c / 2 holds column c, odd columns in the high half.
    virtual uint64_t GetRow(int32_t row) const = 0;
    virtual bool SetRow(int32_t row, uint64_t value) = 0;

    // The routing code of voice channel c into output channel r (the cell of
    // column c, row r): 0 not routed, 1..6 a gain (CodeGain).
    bool SetCode(int32_t voiceChannel, int32_t outputChannel, int32_t code)
    {
        return SetCell(voiceChannel, outputChannel, code);
    }
    int32_t GetCode(int32_t voiceChannel, int32_t outputChannel) const { return GetCell(voiceChannel, outputChannel); }

    // Gain of a routing code: 1 = -36 dB, 2 = -24 dB, 3 = -12 dB, 4 = 0 dB,
    // 5 = +6 dB, 6 = +12 dB. 0 and the undefined codes 7..15 (never written
    // by the editor, but a damaged file may hold them) are silent.
    static constexpr float CodeGain(int32_t code)
    {
        constexpr float kGains[7] = {0.0f, 0.015625f, 0.0625f, 0.25f, 1.0f, 2.0f, 4.0f};
        return code >= 0 && code < 7 ? kGains[code] : 0.0f;
    }
};

template <int N>
class BGroupOutputRouting final : public BGroupOutputRoutingBase {
    static_assert(N >= 1 && N <= 16, "a routing has 1 to 16 rows");

public:
    static constexpr int32_t kRows = N;

    BGroupOutputRouting() = default;

    void Clear() override { std::memset(rows, 0, sizeof rows); }

    bool SetCell(int32_t column, int32_t row, int32_t value) override
    {
        if (!IsCell(column, row) || value < 0 || value > kMaxCell)
            return false;
        uint8_t& cell = rows[row][column / 2];
        if (column % 2 == 0)
            cell = static_cast<uint8_t>((cell & 0xF0) | value);
        else
            cell = static_cast<uint8_t>((cell & 0x0F) | (value << 4));
        return true;
    }

    uint8_t GetCell(int32_t column, int32_t row) const override
    {
        if (!IsCell(column, row))
            return 0;
        const uint8_t cell = rows[row][column / 2];
        return column % 2 == 0 ? static_cast<uint8_t>(cell & 0x0F) : static_cast<uint8_t>(cell >> 4);
    }

    int32_t GetRowCount() const override { return N; }

    uint64_t GetRow(int32_t row) const override
    {
        if (row < 0 || row >= N)
            return 0;
        uint64_t value = 0;
        for (int32_t b = 7; b >= 0; --b)
            value = (value << 8) | rows[row][b];
        return value;
    }

    bool SetRow(int32_t row, uint64_t value) override
    {
        if (row < 0 || row >= N)
            return false;
        for (int32_t b = 0; b < 8; ++b)
            rows[row][b] = static_cast<uint8_t>(value >> (8 * b));
        return true;
    }

    uint8_t rows[N][8] = {};

private:
    static bool IsCell(int32_t column, int32_t row) { return column >= 0 && column < kColumns && row >= 0 && row < N; }
};

// libFuzzer target: the complex matrix stream.  Any byte string either
// loads (and then saves back to the same items) or raises the library's
// exception; it never overruns, and the size checks keep a hostile header
// from allocating more than the stream could hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "anpr_dib.h"
#include "seed_files.h"

namespace {

// A valid stream so the fuzzer starts from the layout, not from nothing:
// the fuzzer's own corpus is where it keeps its finds; this one is fed
// once on start-up.
void exercise(const uint8_t *data, size_t size) {
    TMatrix m(1, 1);
    m.SetCheckPrecision(size > 0 && (data[0] & 1) && size > 20);
    try {
        TMemoryStream in(data, size);
        m.LoadFromStream(in);
    } catch (const EDIBError &) {
        return;
    }
    // What loaded must save as the same items and load back equal.
    TMemoryStream out;
    m.SaveToStream(out);
    std::vector<uint8_t> bytes = out.Bytes();
    if (bytes.size() != 16 + size_t(m.ColCount()) * size_t(m.RowCount()) * 16) std::abort();
    TMatrix again(0, 0);
    again.SetCheckPrecision(m.GetCheckPrecision());
    TMemoryStream back(bytes.data(), bytes.size());
    again.LoadFromStream(back);
    if (!EqualSizeMatrix(m, again)) std::abort();
    for (int32_t y = 1; y <= m.RowCount(); ++y)
        for (int32_t x = 1; x <= m.ColCount(); ++x) {
            Tcomplex a = m.getvalues(x, y), b = again.getvalues(x, y);
            if (std::memcmp(&a, &b, sizeof a) != 0) std::abort();
        }
    // Small square matrices also go through the algebra, which must raise
    // or answer, never crash.
    if (m.ColCount() == m.RowCount() && m.ColCount() <= 8) {
        try {
            (void)m.GetDeterminant();
            TMatrix inverse(0, 0);
            inverse.CopyFromMatrix(m);
            inverse.InvertMatrix();
            TMatrix b(1, 1);
            GaussInvert(m, b);
        } catch (const EDIBError &) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    TMatrix seed(2, 3);
    seed.FillMatrix(2);
    seed.setvalues(1, 2, MakeComplex(0.5, -1e-30));
    TMemoryStream s;
    seed.SaveToStream(s);
    std::vector<uint8_t> bytes = s.Bytes();
    exercise(bytes.data(), bytes.size());
    if (const char *dir = fuzz_seeds::folder()) fuzz_seeds::write(dir, "seed0", bytes.data(), bytes.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    exercise(data, size);
    return 0;
}

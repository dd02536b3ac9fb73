/*
 * Turns Arabic letters into the glyph forms their neighbours call for, and holds the UTF-8
 * decoding, encoding and name-editing helpers. Shaping decodes the whole text first, picks each
 * form from the original code points rather than from output already written, and encodes as it
 * goes. Letters index a table directly, so the range check has to come before any lookup. The name
 * helpers work on the UTF-8 bytes in place and keep no state between calls.
 */
#include "arabic_text.h"

namespace qelmar {
namespace {

constexpr uint32_t kFirstLetter = 0x0621;
constexpr uint32_t kLastLetter = 0x064A;
constexpr uint32_t kLam = 0x0644;

// Forms of one letter, 0 where there is none. joinsForward is 1 for letters that connect to the
// one after them; in the table these are the rows with initial and medial forms.
struct JoiningRow {
    uint16_t isolated, final, initial, medial;
    uint8_t joinsForward;
};

// U+0621..U+064A: Presentation Forms-B; 0 where the letter has no such form.
constexpr JoiningRow kJoining[kLastLetter - kFirstLetter + 1] = {
    {0xFE80, 0x0000, 0x0000, 0x0000, 0},  // 0621 HAMZA
    {0xFE81, 0xFE82, 0x0000, 0x0000, 0},  // 0622 ALEF WITH MADDA ABOVE
    {0xFE83, 0xFE84, 0x0000, 0x0000, 0},  // 0623 ALEF WITH HAMZA ABOVE
    {0xFE85, 0xFE86, 0x0000, 0x0000, 0},  // 0624 WAW WITH HAMZA ABOVE
    {0xFE87, 0xFE88, 0x0000, 0x0000, 0},  // 0625 ALEF WITH HAMZA BELOW
    {0xFE89, 0xFE8A, 0xFE8B, 0xFE8C, 1},  // 0626 YEH WITH HAMZA ABOVE
    {0xFE8D, 0xFE8E, 0x0000, 0x0000, 0},  // 0627 ALEF
    {0xFE8F, 0xFE90, 0xFE91, 0xFE92, 1},  // 0628 BEH
    {0xFE93, 0xFE94, 0x0000, 0x0000, 0},  // 0629 TEH MARBUTA
    {0xFE95, 0xFE96, 0xFE97, 0xFE98, 1},  // 062A TEH
    {0xFE99, 0xFE9A, 0xFE9B, 0xFE9C, 1},  // 062B THEH
    {0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0, 1},  // 062C JEEM
    {0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4, 1},  // 062D HAH
    {0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8, 1},  // 062E KHAH
    {0xFEA9, 0xFEAA, 0x0000, 0x0000, 0},  // 062F DAL
    {0xFEAB, 0xFEAC, 0x0000, 0x0000, 0},  // 0630 THAL
    {0xFEAD, 0xFEAE, 0x0000, 0x0000, 0},  // 0631 REH
    {0xFEAF, 0xFEB0, 0x0000, 0x0000, 0},  // 0632 ZAIN
    {0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4, 1},  // 0633 SEEN
    {0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8, 1},  // 0634 SHEEN
    {0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC, 1},  // 0635 SAD
    {0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0, 1},  // 0636 DAD
    {0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4, 1},  // 0637 TAH
    {0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8, 1},  // 0638 ZAH
    {0xFEC9, 0xFECA, 0xFECB, 0xFECC, 1},  // 0639 AIN
    {0xFECD, 0xFECE, 0xFECF, 0xFED0, 1},  // 063A GHAIN
    {0x0000, 0x0000, 0x0000, 0x0000, 0},  // 063B
    {0x0000, 0x0000, 0x0000, 0x0000, 0},  // 063C
    {0x0000, 0x0000, 0x0000, 0x0000, 0},  // 063D
    {0x0000, 0x0000, 0x0000, 0x0000, 0},  // 063E
    {0x0000, 0x0000, 0x0000, 0x0000, 0},  // 063F
    {0x0640, 0x0640, 0x0640, 0x0640, 1},  // 0640 TATWEEL
    {0xFED1, 0xFED2, 0xFED3, 0xFED4, 1},  // 0641 FEH
    {0xFED5, 0xFED6, 0xFED7, 0xFED8, 1},  // 0642 QAF
    {0xFED9, 0xFEDA, 0xFEDB, 0xFEDC, 1},  // 0643 KAF
    {0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0, 1},  // 0644 LAM
    {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4, 1},  // 0645 MEEM
    {0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8, 1},  // 0646 NOON
    {0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC, 1},  // 0647 HEH
    {0xFEED, 0xFEEE, 0x0000, 0x0000, 0},  // 0648 WAW
    {0xFEEF, 0xFEF0, 0x0000, 0x0000, 0},  // 0649 ALEF MAKSURA
    {0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4, 1},  // 064A YEH
};

bool IsLetter(uint32_t cp) { return cp >= kFirstLetter && cp <= kLastLetter; }

// Marks that sit on a letter without interrupting the join between the letters around them.
bool IsTransparent(uint32_t cp) { return (cp >= 0x064B && cp <= 0x0655) || cp == 0x0670; }

// Requires IsLetter(cp). The unsigned subtraction would wrap for a smaller value and index far
// outside the table. The empty rows for 063B to 063F keep later letters at their right index.
const JoiningRow& Row(uint32_t cp) { return kJoining[cp - kFirstLetter]; }

// Isolated form of the LAM-ALEF ligature for this ALEF, 0 for other letters.
uint32_t LamAlefLigature(uint32_t alef)
{
    // In each of these pairs the final form is the next code point, which the caller uses by
    // adding 1.
    switch (alef) {
    case 0x0622: return 0xFEF5;
    case 0x0623: return 0xFEF7;
    case 0x0625: return 0xFEF9;
    case 0x0627: return 0xFEFB;
    default: return 0;
    }
}

// Index of the nearest non-mark code point in direction step, or -1.
long Neighbour(const std::vector<uint32_t>& cps, long i, long step)
{
    // Signed arithmetic lets a backward scan reach -1 and stop there. Returning an index rather
    // than the code point lets the caller find the marks it skipped.
    long n = static_cast<long>(cps.size());
    for (long k = i + step; k >= 0 && k < n; k += step) {
        if (!IsTransparent(cps[k]))
            return k;
    }
    return -1;
}

}  // namespace

std::string ShapeArabic(const std::string& text)
{
    const std::vector<uint32_t> cps = DecodeUtf8(text);
    std::string out;
    // A two-byte letter becomes a three-byte form, so twice the input length leaves room without
    // regrowth.
    out.reserve(text.size() * 2);
    const long n = static_cast<long>(cps.size());
    long i = 0;
    while (i < n) {
        const uint32_t cp = cps[i];
        if (!IsLetter(cp)) {
            AppendUtf8(out, cp);
            ++i;
            continue;
        }
        const long prevIndex = Neighbour(cps, i, -1);
        const long nextIndex = Neighbour(cps, i, +1);
        // Only the previous letter's own row decides this. In SEEN LAM ALEF MEEM, the MEEM sees
        // ALEF, which does not join forward, and so stays isolated even though a ligature was
        // written before it.
        const bool prevJoins = prevIndex >= 0 && IsLetter(cps[prevIndex]) && Row(cps[prevIndex]).joinsForward;
        const bool hasNext = nextIndex >= 0 && IsLetter(cps[nextIndex]);

        // The ligature is tried before the ordinary forms because it replaces two letters with one
        // code point. BEH LAM ALEF gives 0xFE91 and then 0xFEFB + 1 = 0xFEFC, since BEH joins into
        // the LAM.
        if (cp == kLam && hasNext) {
            const uint32_t ligature = LamAlefLigature(cps[nextIndex]);
            if (ligature) {
                AppendUtf8(out, prevJoins ? ligature + 1 : ligature);
                // Marks between LAM and ALEF, then the ALEF's own marks.
                long k = i + 1;
                for (; k < nextIndex; ++k)
                    AppendUtf8(out, cps[k]);
                for (k = nextIndex + 1; k < n && IsTransparent(cps[k]); ++k)
                    AppendUtf8(out, cps[k]);
                // Continues after the ALEF and its marks; otherwise the ALEF would be written
                // again on its own.
                i = k;
                continue;
            }
        }

        const JoiningRow& row = Row(cp);
        uint32_t form;
        // The order matters: medial needs a join on both sides, then final, then initial. For BEH,
        // mark, BEH, the first has only a next letter and becomes 0xFE91, while the last has only
        // a joining previous one and becomes 0xFE90. The row.final test lets HAMZA, which has no
        // final form, fall through to isolated.
        if (hasNext && prevJoins && row.joinsForward)
            form = row.medial;
        else if (prevJoins && row.final)
            form = row.final;
        else if (hasNext && row.joinsForward)
            form = row.initial;
        else
            form = row.isolated;
        // A row without forms, such as 063B, writes the letter unchanged.
        AppendUtf8(out, form ? form : cp);
        ++i;
    }
    return out;
}

std::vector<uint32_t> DecodeUtf8(const std::string& text)
{
    std::vector<uint32_t> out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            // Covers stray continuation bytes and 0xF8 to 0xFF. Consuming exactly one byte keeps
            // the loop moving forward.
            cp = b;
            len = 1;
        }
        for (size_t k = 1; k < len; ++k) {
            // The text ends inside a sequence, so the bits gathered so far become the last code
            // point: E2 82 gives (2 << 6) | 2 = 0x82.
            if (i + k >= n) {
                out.push_back(cp);
                return out;
            }
            cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

void AppendUtf8(std::string& text, uint32_t cp)
{
    // Each branch puts the high bits in the lead byte and six bits in each byte after it. For
    // 0x20AC that is E0 | 2, 80 | 02 and 80 | 2C, giving E2 82 AC.
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text += static_cast<char>((0xF0 | (cp >> 18)) & 0xFF);
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool TypePresetNameChar(std::string& name, uint32_t cp)
{
    if (cp < 32 || cp == 127 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return false;
    // These bounds must match the branches of AppendUtf8, or the limit check would count a
    // different length from the one written. A two-byte character fits after 58 bytes but not
    // after 59, and a refused character leaves the name unchanged.
    const size_t len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp <= 0xFFFF ? 3 : 4;
    if (name.size() + len > kPresetNameMaxBytes)
        return false;
    AppendUtf8(name, cp);
    return true;
}

bool ErasePresetNameChar(std::string& name)
{
    const size_t n = name.size();
    if (n == 0)
        return false;
    auto isContinuation = [&](size_t i) { return (static_cast<uint8_t>(name[i]) & 0xC0) == 0x80; };
    size_t trailing = 0;
    // Steps back over at most three continuation bytes, the most a four-byte sequence has, and
    // always leaves one byte to act as the lead.
    while (trailing < 3 && trailing + 1 < n && isContinuation(n - 1 - trailing))
        ++trailing;
    const size_t lead = n - 1 - trailing;
    const uint8_t b = static_cast<uint8_t>(name[lead]);
    // Length announced by the lead byte. For C3 A9 A9 it is 2 but the tail spans 3 bytes, so only
    // the last byte goes; for E2 82 it is 3, so the cut-short sequence goes as a whole.
    const size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    // A lead byte whose sequence covers the tail goes with it; a stray byte goes alone.
    if (!isContinuation(lead) && len >= trailing + 1)
        name.erase(lead);
    else
        name.erase(n - 1);
    return true;
}

}  // namespace qelmar

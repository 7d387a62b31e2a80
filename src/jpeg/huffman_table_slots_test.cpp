/*
 * Feeds hand-built segment bodies to HuffmanTableSlots and compares the text of the first refusal
 * with the expected one. table and scan build the bytes, a SlotCase pairs them with a result, and
 * the one parameterized test passes in the definitions and then the scans, in order. An empty
 * expected text means that no scan was refused, either because the tables it needs were there or
 * because an earlier header had ended the checking.
 */
#include "jpeg/huffman_table_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace photo_scorer {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A DHT body defining one table: one code of length 1.
Bytes table(std::uint8_t classAndSlot) {
  // The count for length 1 is 1, and resize fills the other fifteen with zeros to reach 17 bytes.
  // The counts then add up to 1, so exactly one symbol byte has to follow.
  Bytes body = {classAndSlot, 1};
  body.resize(17, 0);
  body.push_back(0);  // the symbol
  return body;
}

// Drops the last byte, so the counts promise one symbol more than the body holds. The body must
// not be empty.
Bytes withoutSymbol(Bytes body) {
  body.pop_back();
  return body;
}

struct ScanComponent {
  std::uint8_t id;
  // For example, 0x32 selects DC table 3 and AC table 2.
  std::uint8_t selectors;  // DC slot << 4 | AC slot
};

// The defaults describe a plain sequential scan over coefficients 0 to 63. The high half of
// `approximation` is the previous bit position and the low half the new one, so 0x21 refines from
// bit 2 to bit 1. One component gives 1 + 2 + 3 = 6 bytes.
Bytes scan(std::vector<ScanComponent> components, std::uint8_t spectralStart = 0,
           std::uint8_t spectralEnd = 63, std::uint8_t approximation = 0) {
  Bytes body = {static_cast<std::uint8_t>(components.size())};
  for (const ScanComponent& c : components) body.insert(body.end(), {c.id, c.selectors});
  body.insert(body.end(), {spectralStart, spectralEnd, approximation});
  return body;
}

struct SlotCase {
  const char* name;
  bool progressive;
  std::vector<Bytes> definitions;  // DHT bodies, all before the first scan
  std::vector<Bytes> scans;
  std::string error;  // of the first scan refused; empty when none is
};

class HuffmanTableSlotsTest : public testing::TestWithParam<SlotCase> {};

TEST_P(HuffmanTableSlotsTest, RefusesTheFirstScanUsingAnUndefinedTable) {
  JpegFrame frame;
  // The frame knows the ids 1, 2 and 3, which makes id 9 the unknown component of the cases below.
  frame.componentCount = 3;
  for (int i = 0; i < 3; ++i) frame.components[i] = {static_cast<std::uint8_t>(i + 1), 1, 1};
  // Each case needs a new object, because nothing resets the recorded tables or the flag that ends
  // the checking.
  HuffmanTableSlots slots;
  for (const Bytes& body : GetParam().definitions) slots.define(body);
  std::string error;
  for (const Bytes& body : GetParam().scans) {
    Status checked = slots.checkScan(body, frame, GetParam().progressive);
    if (!checked) {
      error = checked.error().message();
      // Going on would let a later refusal replace the first one's text.
      break;
    }
  }
  EXPECT_EQ(error, GetParam().error);
}

constexpr bool kSequential = false;
constexpr bool kProgressive = true;
// Whole messages, prefix included, because the test compares the full text and not just the
// detail.
constexpr char kDc0[] = "invalid JPEG format: undefined DC Huffman table 0";
constexpr char kAc0[] = "invalid JPEG format: undefined AC Huffman table 0";

// The function at the end makes each case's name part of its test's name, so names must be unique
// and hold only letters, digits and underscores. In sequential_second_component, component 1 finds
// DC 0 and AC 0, then component 2 finds DC 1 but no AC 1, which gives the error. In
// scan_header_of_wrong_length the first body has 5 bytes where one component needs 6, so the
// second scan passes too, although no table was defined.
INSTANTIATE_TEST_SUITE_P(
    Scans, HuffmanTableSlotsTest,
    testing::Values(
        // A sequential scan uses both tables of each of its components, whatever
        // its spectral selection says.
        SlotCase{"sequential_with_both",
                 kSequential,
                 {table(0x00), table(0x10)},
                 {scan({{1, 0x00}})},
                 ""},
        SlotCase{"sequential_without_tables", kSequential, {}, {scan({{1, 0x00}})}, kDc0},
        SlotCase{"sequential_without_ac", kSequential, {table(0x00)}, {scan({{1, 0x00}})}, kAc0},
        SlotCase{"sequential_dc_only_still_uses_ac",
                 kSequential,
                 {table(0x00)},
                 {scan({{1, 0x00}}, 0, 0)},
                 kAc0},
        SlotCase{"sequential_second_component",
                 kSequential,
                 {table(0x00), table(0x10), table(0x01)},
                 {scan({{1, 0x00}, {2, 0x11}, {3, 0x11}})},
                 "invalid JPEG format: undefined AC Huffman table 1"},
        SlotCase{"slot_no_segment_can_define",
                 kSequential,
                 {table(0x00), table(0x10)},
                 {scan({{1, 0x50}})},
                 "invalid JPEG format: undefined DC Huffman table 5"},
        // Tables count for every later scan, and are looked for in each.
        SlotCase{"later_scan",
                 kSequential,
                 {table(0x00), table(0x10)},
                 {scan({{1, 0x00}}), scan({{2, 0x01}})},
                 "invalid JPEG format: undefined AC Huffman table 1"},
        // A progressive scan starting the DC coefficients uses DC tables only;
        // refining them, none; starting or refining AC coefficients, AC tables only.
        SlotCase{"dc_first_uses_dc_only",
                 kProgressive,
                 {table(0x00)},
                 {scan({{1, 0x03}, {2, 0x03}, {3, 0x03}}, 0, 0, 0x01)},
                 ""},
        SlotCase{"dc_first_without_dc",
                 kProgressive,
                 {table(0x10)},
                 {scan({{1, 0x10}}, 0, 0, 0x00)},
                 "invalid JPEG format: undefined DC Huffman table 1"},
        SlotCase{"dc_refinement_uses_none", kProgressive, {}, {scan({{1, 0x33}}, 0, 0, 0x10)}, ""},
        SlotCase{"ac_first_uses_ac_only",
                 kProgressive,
                 {table(0x12)},
                 {scan({{1, 0x32}}, 1, 63, 0x00)},
                 ""},
        SlotCase{"ac_first_without_ac",
                 kProgressive,
                 {table(0x00)},
                 {scan({{1, 0x00}}, 1, 5, 0x02)},
                 kAc0},
        SlotCase{"ac_refinement_without_ac",
                 kProgressive,
                 {table(0x00)},
                 {scan({{1, 0x00}}, 1, 63, 0x21)},
                 kAc0},
        // Headers the decoding library refuses by itself, with its own text; nothing
        // after them is checked either.
        SlotCase{"table_of_a_third_class", kSequential, {table(0x20)}, {scan({{1, 0x00}})}, ""},
        SlotCase{"table_in_slot_4", kSequential, {table(0x14)}, {scan({{1, 0x00}})}, ""},
        SlotCase{"table_cut_short", kSequential, {Bytes{0x00, 1, 0}}, {scan({{1, 0x00}})}, ""},
        SlotCase{"table_with_fewer_symbols_than_codes",
                 kSequential,
                 {withoutSymbol(table(0x00))},
                 {scan({{1, 0x00}})},
                 ""},
        SlotCase{"scan_header_of_wrong_length",
                 kSequential,
                 {},
                 {Bytes{1, 1, 0x00, 0, 63}, scan({{1, 0x00}})},
                 ""},
        SlotCase{"scan_of_five_components",
                 kSequential,
                 {},
                 {scan({{1, 0}, {2, 0}, {3, 0}, {1, 0}, {2, 0}})},
                 ""},
        SlotCase{"component_not_in_frame", kSequential, {}, {scan({{9, 0x00}})}, ""},
        SlotCase{"dc_scan_reaching_ac", kProgressive, {}, {scan({{1, 0x00}}, 0, 5, 0x00)}, ""},
        SlotCase{"ac_scan_of_two_components",
                 kProgressive,
                 {},
                 {scan({{1, 0x00}, {2, 0x00}}, 1, 63, 0x00)},
                 ""},
        SlotCase{
            "refinement_skipping_a_bit", kProgressive, {}, {scan({{1, 0x00}}, 1, 63, 0x20)}, ""}),
    [](const testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

}  // namespace

}  // namespace photo_scorer

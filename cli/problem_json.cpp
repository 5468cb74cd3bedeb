#include "cli/problem_json.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "cli/display.h"
#include "cli/io.h"
#include "cli/json_document.h"
#include "cli/json_reader.h"

namespace cli {
namespace json_detail {
namespace {

constexpr std::size_t kMaxDimensions = 64;
constexpr uint64_t kMaxCount = std::numeric_limits<int32_t>::max();

// What a capacity or a size must look like depends on `dimensions`, which
// the file may give after the bins and items. A layout is one possibility:
// a single unnamed dimension (no "dimensions"), or d named ones. A set of
// layouts has bit 0 for the first and bit d for d named dimensions.
struct Layout {
  bool named = false;
  std::size_t dims = 1;
};
using Layouts = std::bitset<kMaxDimensions + 1>;

std::string amountsExpected(const Layout &layout) {
  if (!layout.named) return "a non-negative integer or an array of one";
  return "an array of " + std::to_string(layout.dims) + " non-negative integer" +
         (layout.dims == 1 ? "" : "s") + ", one per dimension";
}

// Where a fault lies, so that the first one can be chosen whatever order
// the checks ran in: entries by index, an entry's fields in file order,
// and the checks at an object's end after its fields.
struct Key {
  uint64_t entry = 0;  // 0 for the part of the file as a whole, e + 1 for entry e
  uint32_t field = 0;  // 0 for the entry as a whole, f + 1 for its field f
  bool operator<(const Key &other) const {
    return entry != other.entry ? entry < other.entry : field < other.field;
  }
};
constexpr uint32_t kAtEnd = 1U << 31;  // kAtEnd + k: the k-th check at an entry's end

// A fault found; its message may depend on the layout.
struct Fault {
  Key key;
  std::function<std::string(const Layout &)> message;  // "PLACE: cause", or "cause" at the top
};

Fault fixedFault(Key key, std::string message) {
  return Fault{key, [message = std::move(message)](const Layout &) { return message; }};
}

// The parts of a problem file, in the order their faults come.
enum Part : std::size_t { kDimensionsPart, kCapacityPart, kBinsPart, kItemsPart, kParts };

// The first faults of one part: under every layout, and under each layout
// that some value did not fit.
struct PartFaults {
  std::optional<Fault> always;
  Layouts clean = Layouts().set();  // layouts no value has failed yet
  std::array<std::optional<Fault>, kMaxDimensions + 1> byLayout;

  void add(Fault fault) {
    if (!always || fault.key < always->key) always = std::move(fault);
  }
  const Fault *first(std::size_t layout) const {
    const Fault *best = always ? &*always : nullptr;
    const auto &other = byLayout[layout];
    if (other && (best == nullptr || other->key < best->key)) best = &*other;
    return best;
  }
};

// A capacity or a size as read, before the layout is known: a number, an
// array, or another kind of value, and the first thing wrong with it.
struct AmountsValue {
  enum class Form : uint8_t { kNumber, kArray, kOther };
  Form form = Form::kOther;
  uint64_t entries = 0;     // of an array
  bool bad = false;         // a number or an entry that is not an amount, or another kind
  uint64_t badEntry = 0;    // the first such entry of an array
  std::string text;         // what the bad value or entry is, for "got WHAT"
  bool tooLarge = false;    // the bad value is an integer above 64 bits
  plan::Amount number = 0;  // a number that is an amount

  // The layouts this value fits.
  Layouts fits() const {
    Layouts layouts;
    if (bad) return layouts;
    if (form == Form::kNumber) layouts.set(0);
    if (form == Form::kArray && entries == 1) layouts.set(0);
    if (form == Form::kArray && entries >= 1 && entries <= kMaxDimensions) layouts.set(entries);
    return layouts;
  }

  // The message under a layout it does not fit; the value is at `place`.
  std::string fault(const Layout &layout, const std::string &place) const {
    const auto notAnAmount = [&](const std::string &at) {
      return at + ": " +
             (tooLarge ? text + " is too large (at most " +
                             std::to_string(std::numeric_limits<plan::Amount>::max()) + ")"
                       : "expected a non-negative integer, got " + text);
    };
    const std::string expected = place + ": expected " + amountsExpected(layout) + ", got ";
    switch (form) {
      case Form::kNumber:
        if (!layout.named) return notAnAmount(place);
        return expected + (bad ? text : std::to_string(number));
      case Form::kArray:
        if (entries != layout.dims) return expected + describeArray(entries);
        return notAnAmount(place + "[" + std::to_string(badEntry) + "]");
      case Form::kOther:
        break;
    }
    return expected + text;
  }
};

// Builds a problem from the parser's events. Each part of the file is
// checked as it is read and filled straight into the problem; every fault
// is recorded with its Key, the reader stops storing a part (and the parts
// after it) once it holds a fault under every layout still possible, and
// finish() reports the first fault of the first part that has one, in the
// order the file format lists them. Items before bins name bins that are
// not known yet: they get provisional numbers, resolved at the end.
class ProblemEvents final : public JsonEvents {
 public:
  explicit ProblemEvents(std::string name) : name_(std::move(name)) {}

  // After the parse: the problem, or InputError for its first fault.
  ProblemFile finish();

 private:
  enum class Frame : uint8_t { kTop, kDimensions, kAmounts, kBins, kBin, kItems, kItem };
  // What the next value in a frame is.
  enum class Slot : uint8_t {
    kSkip,
    kDimensions,
    kCapacity,
    kBins,
    kItems,
    kName,
    kBin,
    kBinId,
    kBinCapacity,
    kItem,
    kItemId,
    kItemSize,
    kItemFrom,
    kItemTo,
    kItemPinned,
    kAmount,
  };
  struct Open {
    Frame frame;
    Slot slot;
    uint64_t index = 0;    // an object's place in its array
    uint64_t entries = 0;  // an array's entries so far
    uint32_t fields = 0;   // an object's fields so far
    uint32_t given = 0;    // an object's known fields so far, a bit each
  };
  // A value starts: its slot, and its index in an array or field in an object.
  struct Place {
    Slot slot;
    uint64_t index;
  };
  // Items whose `from` or `to` named a bin before the bins were read.
  struct Pending {
    int32_t item;
    uint8_t fromField;  // kNoField when it is known or absent
    uint8_t toField;
  };
  static constexpr uint8_t kNoField = 0xFF;
  // The fields of the object being read.
  struct Fields {
    bool id = false, amounts = false, from = false, to = false;
  };

  void onValue(Scalar &value) override;
  void onOpen(bool isArray) override;
  void onKey(std::string &name) override;
  void onClose() override;
  void onSkipped(uint64_t entries) override;

  Place starts();
  void push(Frame frame, Slot slot, uint64_t index) { stack_.push_back(Open{frame, slot, index}); }

  // Whether part `part` still matters: no fault before it, and some layout
  // under which neither it nor the parts before it have one.
  bool live(Part part) const;

  void topFault(std::string message) {
    if (!topFault_) topFault_ = std::move(message);
  }
  void fault(Part part, Key key, std::string message) {
    faults_[part].add(fixedFault(key, std::move(message)));
  }
  // A value of the wrong kind: the fault once its description is known (an
  // array's is at its end).
  void misfit(bool isArray, std::function<void(const std::string &)> record);
  void misfitAt(Part part, Key key, const std::string &place, const std::string &expected,
                bool isArray) {
    misfit(isArray, [this, part, key, prefix = place + ": expected " + expected + ", got "](
                        const std::string &what) { fault(part, key, prefix + what); });
  }

  // A capacity or size: where it is, and where its amounts go.
  void amountsBegin(Part part, uint64_t entry, Key key, std::vector<plan::Amount> *into);
  void amountsScalar(const Scalar &value);
  void amountsEnd();
  std::string amountsPlace(Part part, uint64_t entry) const;

  void dimensionName(Scalar &value, uint64_t d);
  void dimensionsEnd(uint64_t entries);
  void binId(Scalar &value, uint64_t b, Key key);
  void binEnd(uint64_t b);
  void itemId(Scalar &value, uint64_t i, Key key);
  void itemBin(Scalar &value, uint64_t i, uint32_t field, bool isTo);
  void itemEnd(uint64_t i);
  void countEnd(Part part, const char *what, uint64_t entries);

  // The first fault before `before` (if any) of the items that named bins
  // before the bins were read, now that they are; resolves their bins.
  std::optional<Fault> resolvePending(const Fault *before);
  void checkLoad(const std::vector<int32_t> &assignment, const char *when) const;
  [[noreturn]] void fail(const std::string &message) const {
    throw InputError(name_ + ": " + message);
  }

  std::string name_;
  ProblemFile file_;
  std::vector<Open> stack_;
  std::function<void(const std::string &)> describe_;  // for the array being skipped

  std::optional<std::string> topFault_;
  std::array<PartFaults, kParts> faults_;
  Layouts allowed_ = Layouts().set();     // layouts the file may still have
  std::optional<Fault> missingCapacity_;  // the first bin without one, if no top-level one comes
  bool dimensionsGiven_ = false, capacityGiven_ = false, binsGiven_ = false, itemsGiven_ = false;
  bool binsRead_ = false;  // the bins array has ended

  // The capacity or size being read.
  AmountsValue amounts_;
  Part amountsPart_ = kCapacityPart;
  uint64_t amountsEntry_ = 0;
  Key amountsKey_;
  std::vector<plan::Amount> *amountsInto_ = nullptr;  // null when not stored

  Fields fields_;
  std::vector<plan::Amount> defaultCapacity_;  // the top-level capacity
  std::vector<plan::Amount> binCapacity_;      // of the bins that give one, in order
  std::vector<uint8_t> ownCapacity_;           // by bin: 1 when it gives one
  IdIndex binIndex_{file_.binIds}, itemIndex_{file_.itemIds};
  // Bins named before the bins were read, numbered in order of first use;
  // such an item's start or target is -2 - that number.
  std::vector<nlohmann::json> namedBins_;
  IdIndex namedIndex_{namedBins_};
  std::vector<Pending> pending_;
};

const FieldNames &topFields() {
  static const FieldNames names({"dimensions", "capacity", "bins", "items"});
  return names;
}
const FieldNames &binFields() {
  static const FieldNames names({"id", "capacity"});
  return names;
}
const FieldNames &itemFields() {
  static const FieldNames names({"id", "size", "from", "to", "pinned"});
  return names;
}

bool ProblemEvents::live(Part part) const {
  if (topFault_) return false;
  Layouts layouts = allowed_;
  for (std::size_t p = 0; p <= part; ++p) {
    if (faults_[p].always) return false;
    layouts &= faults_[p].clean;
  }
  return layouts.any();
}

ProblemEvents::Place ProblemEvents::starts() {
  Open &parent = stack_.back();
  switch (parent.frame) {
    case Frame::kTop:
    case Frame::kBin:
    case Frame::kItem:
      return {parent.slot, parent.fields - 1};
    default:
      return {parent.slot, parent.entries++};
  }
}

void ProblemEvents::misfit(bool isArray, std::function<void(const std::string &)> record) {
  if (isArray) {
    skip(true);
    describe_ = std::move(record);
  } else {
    skip(false);
    record("an object");
  }
}

void ProblemEvents::onSkipped(uint64_t entries) {
  auto record = std::move(describe_);
  describe_ = nullptr;
  if (record) record(describeArray(entries));
}

std::string ProblemEvents::amountsPlace(Part part, uint64_t entry) const {
  switch (part) {
    case kBinsPart:
      return entryPlace("bins", entry) + ".capacity";
    case kItemsPart:
      return entryPlace("items", entry) + ".size";
    default:
      return "capacity";
  }
}

void ProblemEvents::amountsBegin(Part part, uint64_t entry, Key key,
                                 std::vector<plan::Amount> *into) {
  amounts_ = AmountsValue{};
  amountsPart_ = part;
  amountsEntry_ = entry;
  amountsKey_ = key;
  amountsInto_ = live(part) ? into : nullptr;
}

void ProblemEvents::amountsScalar(const Scalar &value) {
  if (value.kind == Scalar::Kind::kUnsigned || value.kind == Scalar::Kind::kNegative ||
      value.kind == Scalar::Kind::kFloat) {
    amounts_.form = AmountsValue::Form::kNumber;
    if (value.isNonNegativeInteger()) {
      amounts_.number = value.unsigned_;
      if (amountsInto_ != nullptr) amountsInto_->push_back(value.unsigned_);
    } else {
      amounts_.bad = true;
      amounts_.text = value.describe();
      amounts_.tooLarge = value.isTooLargeInteger();
    }
  } else {
    amounts_.form = AmountsValue::Form::kOther;
    amounts_.bad = true;
    amounts_.text = value.describe();
  }
  amountsEnd();
}

void ProblemEvents::amountsEnd() {
  PartFaults &faults = faults_[amountsPart_];
  const Layouts failed = faults.clean & allowed_ & ~amounts_.fits();
  if (failed.none()) return;
  auto value = std::make_shared<const AmountsValue>(std::move(amounts_));
  const std::string place = amountsPlace(amountsPart_, amountsEntry_);
  for (std::size_t layout = 0; layout < failed.size(); ++layout) {
    if (!failed[layout]) continue;
    faults.byLayout[layout] =
        Fault{amountsKey_, [value, place](const Layout &l) { return value->fault(l, place); }};
  }
  faults.clean &= ~failed;
}

void ProblemEvents::dimensionName(Scalar &value, uint64_t d) {
  if (d >= kMaxDimensions || !live(kDimensionsPart)) return;  // too many: a fault at the end
  const Key key{d + 1, 0};
  if (value.kind != Scalar::Kind::kString || value.text->empty()) {
    fault(kDimensionsPart, key,
          entryPlace("dimensions", d) + ": expected a non-empty string, got " + value.describe());
    return;
  }
  std::vector<std::string> &names = file_.dimensionNames;
  const auto earlier = std::find(names.begin(), names.end(), *value.text);
  if (earlier != names.end()) {
    fault(kDimensionsPart, key,
          entryPlace("dimensions", d) + ": duplicate name " + inQuotes(*value.text) +
              " (first at " +
              entryPlace("dimensions", static_cast<uint64_t>(earlier - names.begin())) + ")");
    return;
  }
  names.push_back(std::move(*value.text));
}

void ProblemEvents::dimensionsEnd(uint64_t entries) {
  if (entries == 0) {
    fault(kDimensionsPart, {},
          "dimensions: expected at least one name (leave the field out for a single unnamed "
          "dimension)");
  } else if (entries > kMaxDimensions) {
    fault(kDimensionsPart, {},
          "dimensions: " + std::to_string(entries) + " dimensions, more than the " +
              std::to_string(kMaxDimensions) + " supported");
  }
  if (faults_[kDimensionsPart].always) return;
  Layouts only;
  only.set(file_.dimensionNames.size());
  allowed_ &= only;
}

void ProblemEvents::binId(Scalar &value, uint64_t b, Key key) {
  if (!value.isId()) {
    fault(kBinsPart, key,
          entryPlace("bins", b) + ".id: expected " + idExpected() + ", got " + value.describe());
    return;
  }
  fields_.id = true;
  nlohmann::json &id = file_.binIds[b] = takeId(value);
  if (const auto first = binIndex_.add(static_cast<int32_t>(b))) {
    fault(kBinsPart, key,
          entryPlace("bins", b) + ": duplicate id " + cli::idText(id) + " (first at " +
              entryPlace("bins", static_cast<uint64_t>(*first)) + ")");
  }
}

void ProblemEvents::binEnd(uint64_t b) {
  if (!live(kBinsPart)) return;
  if (!fields_.id) {
    fault(kBinsPart, {b + 1, kAtEnd},
          entryPlace("bins", b) + ": missing field \"id\" (" + idExpected() + ")");
  } else if (!fields_.amounts && !capacityGiven_ && !missingCapacity_) {
    missingCapacity_ =
        Fault{{b + 1, kAtEnd + 1}, [place = entryPlace("bins", b)](const Layout &layout) {
                return place + ": missing field \"capacity\" (" + amountsExpected(layout) +
                       "), and there is no top-level \"capacity\"";
              }};
  }
}

void ProblemEvents::itemId(Scalar &value, uint64_t i, Key key) {
  if (!value.isId()) {
    fault(kItemsPart, key,
          entryPlace("items", i) + ".id: expected " + idExpected() + ", got " + value.describe());
    return;
  }
  fields_.id = true;
  nlohmann::json &id = file_.itemIds[i] = takeId(value);
  if (const auto first = itemIndex_.add(static_cast<int32_t>(i))) {
    fault(kItemsPart, key,
          entryPlace("items", i) + ": duplicate id " + cli::idText(id) + " (first at " +
              entryPlace("items", static_cast<uint64_t>(*first)) + ")");
  }
}

void ProblemEvents::itemBin(Scalar &value, uint64_t i, uint32_t field, bool isTo) {
  const Key key{i + 1, field + 1};
  const std::string_view name = isTo ? "to" : "from";
  if (!value.isId()) {
    fault(kItemsPart, key,
          entryPlace("items", i) + "." + std::string(name) + ": expected " + idExpected() +
              ", got " + value.describe());
    return;
  }
  (isTo ? fields_.to : fields_.from) = true;
  int32_t &bin = (isTo ? file_.problem.target : file_.problem.start)[i];
  if (binsRead_) {
    const auto number = binIndex_.find(value);
    if (!number) {
      fault(kItemsPart, key,
            entryPlace("items", i) + "." + std::string(name) + ": no bin has id " + idText(value));
      return;
    }
    bin = *number;
    return;
  }
  // The bins come later: number the id among those named so far.
  auto number = namedIndex_.find(value);
  if (!number) {
    namedBins_.push_back(takeId(value));
    number = static_cast<int32_t>(namedBins_.size() - 1);
    namedIndex_.add(*number);
  }
  bin = -2 - *number;
  const auto item = static_cast<int32_t>(i);
  if (pending_.empty() || pending_.back().item != item) {
    pending_.push_back(Pending{item, kNoField, kNoField});
  }
  (isTo ? pending_.back().toField : pending_.back().fromField) = static_cast<uint8_t>(field);
}

void ProblemEvents::itemEnd(uint64_t i) {
  if (!live(kItemsPart)) return;
  const auto place = [i] { return entryPlace("items", i); };
  plan::Problem &p = file_.problem;
  if (!fields_.id) {
    fault(kItemsPart, {i + 1, kAtEnd}, place() + ": missing field \"id\" (" + idExpected() + ")");
    return;
  }
  if (!fields_.amounts) {
    faults_[kItemsPart].add(Fault{{i + 1, kAtEnd + 1}, [place = place()](const Layout &layout) {
                                    return place + ": missing field \"size\" (" +
                                           amountsExpected(layout) + ")";
                                  }});
    return;
  }
  if (!fields_.from) {
    fault(kItemsPart, {i + 1, kAtEnd + 2},
          place() + ": missing field \"from\" (the id of the bin it starts in)");
    return;
  }
  if (!fields_.to) p.target[i] = p.start[i];
  if (p.pinned[i] != 0 && p.start[i] >= 0 && p.target[i] >= 0 && p.target[i] != p.start[i]) {
    fault(kItemsPart, {i + 1, kAtEnd + 3},
          place() + ": pinned, but \"to\" (" + cli::idText(file_.binIds[p.target[i]]) +
              ") differs from \"from\" (" + cli::idText(file_.binIds[p.start[i]]) + ")");
  }
}

void ProblemEvents::countEnd(Part part, const char *what, uint64_t entries) {
  if (entries <= kMaxCount) return;
  fault(part, {},
        std::string(what) + ": " + std::to_string(entries) + " " + what + ", more than the " +
            std::to_string(kMaxCount) + " supported");
}

void ProblemEvents::onValue(Scalar &value) {
  if (stack_.empty()) {
    topFault("expected an object with \"bins\" and \"items\", got " + value.describe());
    return;
  }
  const Place at = starts();
  switch (at.slot) {
    case Slot::kDimensions:
      dimensionsGiven_ = true;
      fault(kDimensionsPart, {},
            "dimensions: expected an array of dimension names, got " + value.describe());
      return;
    case Slot::kCapacity:
      capacityGiven_ = true;
      amountsBegin(kCapacityPart, 0, {}, &defaultCapacity_);
      amountsScalar(value);
      return;
    case Slot::kBins:
      binsGiven_ = true;
      fault(kBinsPart, {}, "bins: expected an array of bins, got " + value.describe());
      return;
    case Slot::kItems:
      itemsGiven_ = true;
      fault(kItemsPart, {}, "items: expected an array of items, got " + value.describe());
      return;
    case Slot::kName:
      dimensionName(value, at.index);
      return;
    case Slot::kBin:
      if (at.index < kMaxCount && live(kBinsPart)) {
        fault(kBinsPart, {at.index + 1, 0},
              entryPlace("bins", at.index) +
                  ": expected an object with \"id\" and \"capacity\", got " + value.describe());
      }
      return;
    case Slot::kBinId: {
      const uint64_t b = stack_.back().index;
      binId(value, b, {b + 1, static_cast<uint32_t>(at.index) + 1});
      return;
    }
    case Slot::kBinCapacity: {
      const uint64_t b = stack_.back().index;
      fields_.amounts = true;
      ownCapacity_[b] = 1;
      amountsBegin(kBinsPart, b, {b + 1, static_cast<uint32_t>(at.index) + 1}, &binCapacity_);
      amountsScalar(value);
      return;
    }
    case Slot::kItem:
      if (at.index < kMaxCount && live(kItemsPart)) {
        fault(kItemsPart, {at.index + 1, 0},
              entryPlace("items", at.index) +
                  ": expected an object with \"id\", \"size\" and \"from\", got " +
                  value.describe());
      }
      return;
    case Slot::kItemId: {
      const uint64_t i = stack_.back().index;
      itemId(value, i, {i + 1, static_cast<uint32_t>(at.index) + 1});
      return;
    }
    case Slot::kItemSize: {
      const uint64_t i = stack_.back().index;
      fields_.amounts = true;
      amountsBegin(kItemsPart, i, {i + 1, static_cast<uint32_t>(at.index) + 1},
                   &file_.problem.size);
      amountsScalar(value);
      return;
    }
    case Slot::kItemFrom:
    case Slot::kItemTo:
      itemBin(value, stack_.back().index, static_cast<uint32_t>(at.index),
              at.slot == Slot::kItemTo);
      return;
    case Slot::kItemPinned: {
      const uint64_t i = stack_.back().index;
      if (value.kind == Scalar::Kind::kBoolean) {
        file_.problem.pinned[i] = value.boolean ? 1 : 0;
      } else {
        fault(kItemsPart, {i + 1, static_cast<uint32_t>(at.index) + 1},
              entryPlace("items", i) + ".pinned: expected true or false, got " + value.describe());
      }
      return;
    }
    case Slot::kAmount: {
      if (value.isNonNegativeInteger()) {
        if (amountsInto_ != nullptr && at.index < kMaxDimensions) {
          amountsInto_->push_back(value.unsigned_);
        }
      } else if (!amounts_.bad) {
        amounts_.bad = true;
        amounts_.badEntry = at.index;
        amounts_.text = value.describe();
        amounts_.tooLarge = value.isTooLargeInteger();
      }
      return;
    }
    case Slot::kSkip:
      return;
  }
}

void ProblemEvents::onOpen(bool isArray) {
  if (stack_.empty()) {
    if (isArray) {
      misfit(true, [this](const std::string &what) {
        topFault("expected an object with \"bins\" and \"items\", got " + what);
      });
    } else {
      push(Frame::kTop, Slot::kSkip, 0);
    }
    return;
  }
  const Place at = starts();
  switch (at.slot) {
    case Slot::kDimensions:
      dimensionsGiven_ = true;
      if (isArray) {
        push(Frame::kDimensions, Slot::kName, 0);
      } else {
        misfitAt(kDimensionsPart, {}, "dimensions", "an array of dimension names", false);
      }
      return;
    case Slot::kCapacity:
      capacityGiven_ = true;
      amountsBegin(kCapacityPart, 0, {}, &defaultCapacity_);
      break;
    case Slot::kBins:
      binsGiven_ = true;
      if (isArray) {
        push(Frame::kBins, Slot::kBin, 0);
      } else {
        misfitAt(kBinsPart, {}, "bins", "an array of bins", false);
      }
      return;
    case Slot::kItems:
      itemsGiven_ = true;
      if (isArray) {
        push(Frame::kItems, Slot::kItem, 0);
      } else {
        misfitAt(kItemsPart, {}, "items", "an array of items", false);
      }
      return;
    case Slot::kName:
      if (at.index < kMaxDimensions && live(kDimensionsPart)) {
        misfitAt(kDimensionsPart, {at.index + 1, 0}, entryPlace("dimensions", at.index),
                 "a non-empty string", isArray);
      } else {
        skip(false);
      }
      return;
    case Slot::kBin:
      if (at.index >= kMaxCount || !live(kBinsPart)) {
        skip(false);
      } else if (isArray) {
        misfitAt(kBinsPart, {at.index + 1, 0}, entryPlace("bins", at.index),
                 "an object with \"id\" and \"capacity\"", true);
      } else {
        push(Frame::kBin, Slot::kSkip, at.index);
        fields_ = Fields{};
        file_.binIds.emplace_back();
        ownCapacity_.push_back(0);
      }
      return;
    case Slot::kBinId: {
      const uint64_t b = stack_.back().index;
      misfitAt(kBinsPart, {b + 1, static_cast<uint32_t>(at.index) + 1},
               entryPlace("bins", b) + ".id", idExpected(), isArray);
      return;
    }
    case Slot::kBinCapacity: {
      const uint64_t b = stack_.back().index;
      fields_.amounts = true;
      ownCapacity_[b] = 1;
      amountsBegin(kBinsPart, b, {b + 1, static_cast<uint32_t>(at.index) + 1}, &binCapacity_);
      break;
    }
    case Slot::kItem:
      if (at.index >= kMaxCount || !live(kItemsPart)) {
        skip(false);
      } else if (isArray) {
        misfitAt(kItemsPart, {at.index + 1, 0}, entryPlace("items", at.index),
                 "an object with \"id\", \"size\" and \"from\"", true);
      } else {
        push(Frame::kItem, Slot::kSkip, at.index);
        fields_ = Fields{};
        plan::Problem &p = file_.problem;
        file_.itemIds.emplace_back();
        p.start.push_back(-1);
        p.target.push_back(-1);
        p.pinned.push_back(0);
      }
      return;
    case Slot::kItemId: {
      const uint64_t i = stack_.back().index;
      misfitAt(kItemsPart, {i + 1, static_cast<uint32_t>(at.index) + 1},
               entryPlace("items", i) + ".id", idExpected(), isArray);
      return;
    }
    case Slot::kItemSize: {
      const uint64_t i = stack_.back().index;
      fields_.amounts = true;
      amountsBegin(kItemsPart, i, {i + 1, static_cast<uint32_t>(at.index) + 1},
                   &file_.problem.size);
      break;
    }
    case Slot::kItemFrom:
    case Slot::kItemTo: {
      const uint64_t i = stack_.back().index;
      misfitAt(kItemsPart, {i + 1, static_cast<uint32_t>(at.index) + 1},
               entryPlace("items", i) + (at.slot == Slot::kItemTo ? ".to" : ".from"), idExpected(),
               isArray);
      return;
    }
    case Slot::kItemPinned: {
      const uint64_t i = stack_.back().index;
      misfitAt(kItemsPart, {i + 1, static_cast<uint32_t>(at.index) + 1},
               entryPlace("items", i) + ".pinned", "true or false", isArray);
      return;
    }
    case Slot::kAmount:
      // An entry of a capacity or size that is an array or an object.
      if (amounts_.bad) {
        skip(false);
        return;
      }
      amounts_.bad = true;
      amounts_.badEntry = at.index;
      misfit(isArray, [this](const std::string &what) { amounts_.text = what; });
      return;
    case Slot::kSkip:
      skip(false);
      return;
  }
  // A capacity or size: an array of amounts, or an object in its place.
  if (isArray) {
    amounts_.form = AmountsValue::Form::kArray;
    push(Frame::kAmounts, Slot::kAmount, 0);
  } else {
    skip(false);
    amounts_.bad = true;
    amounts_.text = "an object";
    amountsEnd();
  }
}

void ProblemEvents::onKey(std::string &name) {
  Open &object = stack_.back();
  const uint32_t field = object.fields++;
  const FieldNames *names = nullptr;
  Part part = kBinsPart;
  std::string place;
  switch (object.frame) {
    case Frame::kTop:
      names = &topFields();
      break;
    case Frame::kBin:
      names = &binFields();
      break;
    default:
      names = &itemFields();
      part = kItemsPart;
      break;
  }
  object.slot = Slot::kSkip;
  const bool top = object.frame == Frame::kTop;
  if (top ? topFault_.has_value() : !live(part)) return;
  const auto known = names->find(name);
  std::string fault;
  if (!known) {
    fault = names->unknown(name);
  } else if ((object.given & (1U << *known)) != 0) {
    fault = "field " + inQuotes(name) + " given twice";
  }
  if (!fault.empty()) {
    if (top) {
      topFault(std::move(fault));
    } else {
      this->fault(part, {object.index + 1, field + 1},
                  entryPlace(part == kBinsPart ? "bins" : "items", object.index) + ": " + fault);
    }
    return;
  }
  object.given |= 1U << *known;
  static constexpr std::array<Slot, 4> kTopSlots = {Slot::kDimensions, Slot::kCapacity, Slot::kBins,
                                                    Slot::kItems};
  static constexpr std::array<Slot, 2> kBinSlots = {Slot::kBinId, Slot::kBinCapacity};
  static constexpr std::array<Slot, 5> kItemSlots = {
      Slot::kItemId, Slot::kItemSize, Slot::kItemFrom, Slot::kItemTo, Slot::kItemPinned};
  switch (object.frame) {
    case Frame::kTop:
      object.slot = kTopSlots[*known];
      break;
    case Frame::kBin:
      object.slot = kBinSlots[*known];
      break;
    default:
      object.slot = kItemSlots[*known];
      break;
  }
}

void ProblemEvents::onClose() {
  const Open closed = stack_.back();
  stack_.pop_back();
  switch (closed.frame) {
    case Frame::kDimensions:
      dimensionsEnd(closed.entries);
      return;
    case Frame::kAmounts:
      amounts_.entries = closed.entries;
      amountsEnd();
      return;
    case Frame::kBins:
      countEnd(kBinsPart, "bins", closed.entries);
      binsRead_ = true;
      return;
    case Frame::kBin:
      binEnd(closed.index);
      return;
    case Frame::kItems:
      countEnd(kItemsPart, "items", closed.entries);
      return;
    case Frame::kItem:
      itemEnd(closed.index);
      return;
    case Frame::kTop:
      return;
  }
}

std::optional<Fault> ProblemEvents::resolvePending(const Fault *before) {
  if (pending_.empty()) return std::nullopt;
  // Past `before`, items may not have been read to their end.
  const auto counts = [before](Key key) { return before == nullptr || key < before->key; };
  std::vector<int32_t> numbers(namedBins_.size());
  for (std::size_t n = 0; n < namedBins_.size(); ++n) {
    numbers[n] = binIndex_.find(namedBins_[n]).value_or(-1);
  }
  plan::Problem &p = file_.problem;
  for (const Pending &pending : pending_) {
    const auto i = static_cast<std::size_t>(pending.item);
    // The two fields in file order.
    std::array<std::pair<uint8_t, bool>, 2> fields = {
        {{pending.fromField, false}, {pending.toField, true}}};
    if (fields[1].first < fields[0].first) std::swap(fields[0], fields[1]);
    for (const auto &[field, isTo] : fields) {
      if (field == kNoField) continue;
      const Key key{i + 1, field + 1U};
      if (!counts(key)) return std::nullopt;
      int32_t &bin = (isTo ? p.target : p.start)[i];
      const auto named = static_cast<std::size_t>(-2 - bin);
      if (numbers[named] < 0) {
        return fixedFault(key, entryPlace("items", i) + (isTo ? ".to" : ".from") +
                                   ": no bin has id " + cli::idText(namedBins_[named]));
      }
      bin = numbers[named];
    }
    const Key pinnedKey{i + 1, kAtEnd + 3};
    if (!counts(pinnedKey)) return std::nullopt;
    // A target left out is the start, numbered alike.
    if (p.target[i] <= -2) p.target[i] = p.start[i];
    if (p.pinned[i] != 0 && p.target[i] != p.start[i]) {
      return fixedFault(pinnedKey, entryPlace("items", i) + ": pinned, but \"to\" (" +
                                       cli::idText(file_.binIds[p.target[i]]) +
                                       ") differs from \"from\" (" +
                                       cli::idText(file_.binIds[p.start[i]]) + ")");
    }
  }
  return std::nullopt;
}

void ProblemEvents::checkLoad(const std::vector<int32_t> &assignment, const char *when) const {
  const auto overload = plan::firstOverload(file_.problem, assignment);
  if (!overload) return;
  fail("bin " + cli::idText(file_.binIds[static_cast<std::size_t>(overload->bin)]) + ": " +
       cli::dimensionName(file_, overload->dimension) + " " + plan::toDecimal(overload->load) +
       " over capacity " + std::to_string(overload->capacity) + " " + when);
}

ProblemFile ProblemEvents::finish() {
  if (topFault_) fail(*topFault_);
  if (!binsGiven_) fail("missing field \"bins\" (an array of bins)");
  if (!itemsGiven_) fail("missing field \"items\" (an array of items)");
  if (const auto &dims = faults_[kDimensionsPart].always) fail(dims->message(Layout{}));
  const Layout layout{dimensionsGiven_, dimensionsGiven_ ? file_.dimensionNames.size() : 1};
  const std::size_t bit = layout.named ? layout.dims : 0;
  for (const Part part : {kCapacityPart, kBinsPart, kItemsPart}) {
    const Fault *first = faults_[part].first(bit);
    std::optional<Fault> pending;
    if (part == kBinsPart && !capacityGiven_ && missingCapacity_ &&
        (first == nullptr || missingCapacity_->key < first->key)) {
      first = &*missingCapacity_;
    }
    if (part == kItemsPart) {
      pending = resolvePending(first);
      if (pending && (first == nullptr || pending->key < first->key)) first = &*pending;
    }
    if (first != nullptr) fail(first->message(layout));
  }

  plan::Problem &p = file_.problem;
  p.dimensions = static_cast<int32_t>(layout.dims);
  p.binCount = static_cast<int32_t>(file_.binIds.size());
  p.itemCount = static_cast<int32_t>(file_.itemIds.size());
  if (std::all_of(ownCapacity_.begin(), ownCapacity_.end(), [](uint8_t own) { return own != 0; })) {
    p.capacity = std::move(binCapacity_);
  } else {
    p.capacity.reserve(ownCapacity_.size() * layout.dims);
    auto next = binCapacity_.begin();
    for (const uint8_t own : ownCapacity_) {
      if (own != 0) {
        p.capacity.insert(p.capacity.end(), next, next + static_cast<std::ptrdiff_t>(layout.dims));
        next += static_cast<std::ptrdiff_t>(layout.dims);
      } else {
        p.capacity.insert(p.capacity.end(), defaultCapacity_.begin(), defaultCapacity_.end());
      }
    }
  }
  checkLoad(p.start, "at the start");
  checkLoad(p.target, "in the target");
  return std::move(file_);
}

ProblemFile readProblem(JsonSource &source) {
  ProblemEvents events(source.name());
  parseJson(source, events);
  return events.finish();
}

}  // namespace
}  // namespace json_detail

ProblemFile readProblem(const std::string &path, const std::optional<Deadline> &deadline) {
  InputFile file(path);
  json_detail::JsonSource source(file, deadline);
  return json_detail::readProblem(source);
}

ProblemFile parseProblem(std::string_view text, const std::string &fileName) {
  json_detail::JsonSource source(text, displayName(fileName));
  return json_detail::readProblem(source);
}

std::string idText(const nlohmann::json &id) { return quotedId(id); }

std::string dimensionName(const ProblemFile &problem, int32_t dimension) {
  const auto d = static_cast<std::size_t>(dimension);
  if (d < problem.dimensionNames.size()) return shownName(problem.dimensionNames[d]);
  if (problem.problem.dimensions == 1) return "load";
  return "dimension " + std::to_string(dimension + 1);
}

}  // namespace cli

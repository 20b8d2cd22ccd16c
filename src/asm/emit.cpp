// The second pass: the operands evaluated and the bytes of every statement emitted, then the
// regions put together into the image, and the listing rows.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "asm/assembler_core.h"
#include "asm/operand_fields.h"
#include "cpu/instruction.h"

namespace asmcore {

// Sets here_ and lookupScope_ to the statement's own address and scope before any operand is
// evaluated, so evaluate sees the statement's address and local labels as the first pass did; the
// bytes go onto the end of bytes_.
void Assembler::emit(const Statement &statement) {
  const std::uint32_t line = statement.line;
  here_ = statement.address;
  lookupScope_ = statement.scope;
  std::vector<std::uint8_t> &out = bytes_;
  const std::span<const std::string_view> operands = operandsOf(statement);
  // A negative value (-128..-1, -32768..-1) gives its two's complement.
  const auto putByte = [&](std::uint32_t value, int operand) {
    // Only -128..-1 pass this mask: -2 is $FFFFFFFE and becomes $FE, while -129 is $FFFFFF7F,
    // stays above $FF and is reported.
    if (value >= 0xFFFFFF80u) value &= 0xFF;
    if (value > 0xFF) {
      error(line,
            "value " + hexText(value, 2) + " out of range 0..$FF (operand " +
                std::to_string(operand + 1) + ")",
            operands[static_cast<std::size_t>(operand)]);
      // An out-of-range value still gives one byte (0), so the statement keeps its length.
      value = 0;
    }
    out.push_back(static_cast<std::uint8_t>(value));
  };
  const auto putWord = [&](std::uint32_t value, int operand) {
    // As for bytes: -1 becomes $FFFF, and -32769 stays too large and is reported.
    if (value >= 0xFFFF8000u) value &= 0xFFFF;
    if (value > 0xFFFF) {
      error(line,
            "value " + hexText(value) + " out of range 0..$FFFF (operand " +
                std::to_string(operand + 1) + ")",
            operands[static_cast<std::size_t>(operand)]);
      value = 0;
    }
    // High byte first: $1234 gives $12 then $34.
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  };
  // Where this statement's bytes begin, for the final resize that trims or pads them to the first
  // pass's size.
  const std::size_t before = out.size();

  switch (statement.kind) {
  case StatementKind::start: {
    const Evaluated value = evaluate(operands[0], line);
    // A failed START leaves the execute address as it was; only a value up to $FFFF sets it.
    if (!value.ok) break;
    if (value.value > 0xFFFF)
      error(line, "START " + hexText(value.value) + " out of range 0..$FFFF", operands[0]);
    else
      result_.image.execute = value.value;
    break;
  }
  case StatementKind::db:
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const std::string_view operand = operands[i];
      // A quoted operand is copied as it stands, without the quotes and with no escapes, one byte
      // per character.
      if (operand.size() >= 2 && operand.front() == '"' && operand.back() == '"') {
        out.insert(out.end(), operand.begin() + 1, operand.end() - 1);
        continue;
      }
      const Evaluated value = evaluate(operand, line);
      // A failed evaluation emits 0 without a range error of its own.
      putByte(value.ok ? value.value : 0, static_cast<int>(i));
    }
    break;
  case StatementKind::dw:
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const Evaluated value = evaluate(operands[i], line);
      putWord(value.ok ? value.value : 0, static_cast<int>(i));
    }
    break;
  case StatementKind::dl: {
    // A DL line is three bytes: the key as one byte, then the target word high byte first.
    const Evaluated key = evaluate(operands[0], line);
    putByte(key.ok ? key.value : 0, 0);
    const Evaluated target = evaluate(operands[1], line);
    putWord(target.ok ? target.value : 0, 1);
    break;
  }
  case StatementKind::incbin:
    // The first statement.size bytes of the file held in pictures_ are copied.
    out.insert(out.end(), pictures_[statement.picture].begin(),
               pictures_[statement.picture].begin() + statement.size);
    break;
  case StatementKind::fill: {
    std::uint32_t fill = 0;
    // A nonzero picture field here means a fill operand was given; without one the room is zeros.
    if (statement.picture != 0) {
      const Evaluated value = evaluate(operands[1], line);
      // putByte is borrowed for its range check and two's complement, then the byte is taken back
      // off: -1 fills with $FF.
      const std::size_t at = out.size();
      putByte(value.ok ? value.value : 0, 1);
      fill = out[at];
      out.pop_back();
    }
    out.resize(out.size() + statement.size, static_cast<std::uint8_t>(fill));
    break;
  }
  case StatementKind::instruction: {
    const OpcodeEntry &row = *statement.row;
    // At most two operand values are evaluated; any further operand is not read here.
    std::array<std::uint32_t, 2> values{};
    bool known = true;
    for (std::size_t i = 0; i < operands.size() && i < values.size(); ++i) {
      const Evaluated value = evaluate(operands[i], line);
      known = known && value.ok;
      values[i] = value.value;
    }
    // When an operand did not evaluate, the instruction's room is zeros, so later addresses still
    // match the first pass.
    if (!known) {
      out.resize(out.size() + row.length, 0);
      break;
    }
    const auto count = static_cast<int>(operands.size());
    const EncodedInstruction encoded = encodeRow(
        row, std::span<const std::uint32_t>(values.data(), operands.size()), statement.address);
    if (encoded.status != EncodeStatus::ok) {
      // fieldAt picks which operand the error points at, fieldProblem words the message.
      error(line, fieldProblem(row, statement.address, values.data(), count),
            operands[static_cast<std::size_t>(fieldAt(row, values.data(), count))]);
      out.resize(out.size() + row.length, 0);
      break;
    }
    out.insert(out.end(), encoded.bytes.begin(), encoded.bytes.begin() + row.length);
    break;
  }
  }
  // Every statement fills exactly the room the first pass gave it.
  out.resize(before + statement.size, 0);
}

// Emits statements in order into bytes_ and sets each region's imageOffset; lastRegion starts at
// regions_.size(), an index no region has, so the first statement always records its region's
// offset.
void Assembler::secondPass() {
  // A region's statements follow each other, so its bytes are one run of bytes_.
  std::size_t lastRegion = regions_.size();
  for (std::size_t k = 0; k < statements_.size(); ++k) {
    const Statement &statement = statements_[k];
    if (statement.region != lastRegion) {
      lastRegion = statement.region;
      regions_[lastRegion].imageOffset = static_cast<std::uint32_t>(bytes_.size());
    }
    emit(statement);
  }
  // START statements are kept apart and emitted after every region; their case sets only the
  // execute address.
  for (const Statement &statement : startStatements_)
    emit(statement);
}

// CASE1 n,default pushes the count that the CASE2 after it reads: n "DL value,target" lines,
// then the "DW default" line.
void Assembler::checkTables() {
  const Statement *header = nullptr; ///< the last CASE1 not yet met by its CASE2
  // The CASE1 of the open table; null when a CASE2 had no CASE1 before it, and then its count goes
  // unchecked.
  const Statement *tableHeader = nullptr;
  bool inTable = false;
  std::uint32_t entries = 0;
  // Checks the CASE1 count, evaluated at the CASE1's address and scope, against the DL lines
  // counted: CASE1 3,dflt followed by two DL lines warns that 3 does not match 2.
  const auto closeTable = [&] {
    if (!inTable || tableHeader == nullptr) return;
    here_ = tableHeader->address;
    lookupScope_ = tableHeader->scope;
    const std::string_view countText = operandsOf(*tableHeader)[0];
    const Evaluated count = evaluate(countText, tableHeader->line);
    if (count.ok && count.value != entries)
      warning(tableHeader->line,
              "CASE1 count " + std::to_string(count.value) + " does not match the " +
                  std::to_string(entries) + (entries == 1 ? " DL line" : " DL lines") +
                  " of its CASE2 table",
              countText);
  };
  for (std::size_t k = 0; k < statements_.size(); ++k) {
    const Statement &statement = statements_[k];
    if (statement.kind == StatementKind::dl) {
      if (inTable) {
        ++entries;
      } else {
        warning(statement.line, "DL outside a CASE2 table (it gives 3 bytes of data)",
                operandsOf(statement)[0]);
      }
      continue;
    }
    // Any statement other than DL ends an open table, which is how the DW default line closes it.
    closeTable();
    inTable = false;
    if (statement.kind != StatementKind::instruction) continue;
    if (statement.row->kind == OperandKind::caseHeader) header = &statement;
    if (statement.row->kind == OperandKind::caseTableStart) {
      inTable = true;
      entries = 0;
      // The table takes the pending CASE1, and that CASE1 can head no other table.
      tableHeader = header;
      header = nullptr;
    }
  }
  closeTable();
}

// Warns once for each label symbol never marked used, pointing at its name within the defining
// line.
void Assembler::checkUnusedLabels() {
  for (std::uint32_t index = 0; index < symbols_.size(); ++index) {
    const Symbol &symbol = symbols_[index];
    if (!symbol.isLabel || symbol.used) continue;
    const std::string name = sourceName(symbol.name());
    warning(symbol.line, "label " + name + " is never used",
            partNaming(lines_[symbol.line].text, name));
  }
}

void Assembler::buildImage() {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < regions_.size(); ++i)
    if (regions_[i].size != 0) order.push_back(i);
  // Neither a nonempty region nor a base image: there is nothing to build an image from.
  if (order.empty() && base_.empty()) {
    ++result_.errorCount;
    result_.messages.push_back(fileNames_.empty() ? std::string("error: no bytes\n")
                                                  : fileNames_[sourceFile_] +
                                                        ": error: the source gives no bytes\n");
    return;
  }
  // Regions sorted by start; stable_sort keeps source order for equal starts.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return regions_[a].start < regions_[b].start;
  });
  // Each region is compared with the one before it in start order: $100-$1FF then $180-$18F fails
  // because $180 is not past $1FF.
  for (std::size_t k = 1; k < order.size(); ++k) {
    const Region &before = regions_[order[k - 1]];
    const Region &later = regions_[order[k]];
    const std::uint32_t beforeEnd = before.start + before.size - 1;
    if (later.start > beforeEnd) continue;
    const LineRef &where = lines_[before.line];
    error(later.line, "region " + hexText(later.start) + "-" +
                          hexText(later.start + later.size - 1) + " overlaps region " +
                          hexText(before.start) + "-" + hexText(beforeEnd) + " of " +
                          fileNames_[where.file] + ":" + std::to_string(where.number));
  }
  // Any error so far, from this check or the passes before it, leaves no image.
  if (result_.errorCount != 0) return;

  MemoryImage &image = result_.image;
  // The base image, where there is one, lies under the regions.
  std::uint32_t start = order.empty() ? baseStart_ : regions_[order.front()].start;
  std::uint32_t end = start;
  if (!base_.empty()) {
    start = std::min(start, baseStart_);
    end = baseStart_ + static_cast<std::uint32_t>(base_.size()) - 1;
  }
  for (const std::size_t i : order)
    end = std::max(end, regions_[i].start + regions_[i].size - 1);
  // The execute address is held aside across allocate and put back after it.
  const std::uint32_t execute = image.execute;
  if (!image.allocate(end - start + 1)) {
    ++result_.errorCount;
    result_.messages.push_back(fileNames_[sourceFile_] + ": error: no memory for the image\n");
    return;
  }
  image.start = start;
  image.end = end;
  image.length = end - start + 1;
  image.execute = execute;
  // The base is copied first so the regions' bytes overwrite it where they fall on it.
  std::copy(base_.begin(), base_.end(), image.data.begin() + (baseStart_ - start));
  for (const std::size_t i : order) {
    const Region &region = regions_[i];
    std::copy_n(bytes_.begin() + region.imageOffset, region.size,
                image.data.begin() + (region.start - start));
  }
}

// Only resolved symbols are listed, each with its value and whether it is a label.
void Assembler::collectNames() {
  for (std::uint32_t index = 0; index < symbols_.size(); ++index) {
    const Symbol &symbol = symbols_[index];
    const std::string_view name = symbol.name();
    // Local labels have a name of the table of their own; the map shows the global names.
    if (symbol.state != SymbolState::resolved || name.find('\xFF') != std::string_view::npos)
      continue;
    result_.names.push_back({std::string(name), symbol.value, symbol.isLabel});
  }
}

// A global label starts an area of its own, so that the disassembler writes it where it stands
// and names the addresses inside the area from it.
void Assembler::collectDataAreas() {
  // Addresses that a global label names; an area is never extended across one.
  std::unordered_set<std::uint32_t> labelled;
  for (const AssembledName &name : result_.names)
    if (name.isLabel) labelled.insert(name.value);
  std::vector<DataArea> &areas = result_.dataAreas;
  for (const Statement &statement : statements_) {
    // Instructions and DL lines are left out, as is any statement with no bytes.
    if (statement.size == 0 || statement.kind == StatementKind::instruction ||
        statement.kind == StatementKind::dl)
      continue;
    DataAreaKind kind = DataAreaKind::Bytes;
    if (statement.kind == StatementKind::dw) {
      kind = DataAreaKind::Words;
    } else if (statement.kind == StatementKind::db) {
      const auto operands = operandsOf(statement);
      // A DB with any quoted operand counts as text, even with numbers among its operands.
      if (std::any_of(operands.begin(), operands.end(),
                      [](std::string_view operand) { return operand.starts_with('"'); }))
        kind = DataAreaKind::Text;
    }
    // A DB of 4 bytes at $200 and one of 2 at $204 with no label at $204 merge into one 6-byte
    // area.
    if (!areas.empty() && areas.back().kind == kind &&
        areas.back().start + areas.back().length == statement.address &&
        !labelled.contains(statement.address)) {
      areas.back().length += statement.size;
      continue;
    }
    areas.push_back({kind, statement.address, statement.size, 0, false});
  }
}

void Assembler::buildListing() {
  // Every line read, with the bytes it gave. The statements are in the order of their lines,
  // at most one to a line.
  const std::uint32_t start = result_.image.start;
  // A row for each line, and more only for lines of more than a row of bytes.
  result_.listing.reserve(lines_.size() - firstSourceLine_);
  // Index of the next statement to match; statements follow line order, so one pass over both is
  // enough.
  std::size_t next = 0;
  for (std::size_t i = firstSourceLine_; i < lines_.size(); ++i) {
    ListingRow row;
    row.text = lines_[i].text;
    row.line = lines_[i].number;
    // A line with no statement, or one whose statement has no bytes, gets a row with only its
    // text.
    if (next == statements_.size() || statements_[next].line != i) {
      result_.listing.push_back(row);
      continue;
    }
    const Statement &statement = statements_[next++];
    if (statement.size == 0) {
      result_.listing.push_back(row);
      continue;
    }
    // Offset of the bytes in the image, which begins at image.start.
    const std::uint32_t offset = statement.address - start;
    // Long statements are split into rows of listingRowBytes; were that 8, a 20-byte statement
    // would give rows of 8, 8 and 4, with text on the first only.
    for (std::uint32_t done = 0; done < statement.size; done += listingRowBytes) {
      row.address = statement.address + done;
      row.offset = offset + done;
      row.count = std::min(listingRowBytes, statement.size - done);
      row.hasText = done == 0;
      result_.listing.push_back(row);
    }
  }
}

} // namespace asmcore

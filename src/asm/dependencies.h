#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "asm/assembler.h"

/// A make rule "TARGET: FILE..." naming every file the assembly read, each once in the order it
/// was first read (the source, then INCLUDE, INCBIN and BASE files); standard input ("-") is no
/// file and is left out. Blanks and "#" get a backslash, "$" is doubled; the rule goes on over
/// lines that end in a backslash. Nothing when a name holds a line break, which make cannot read.
std::optional<std::string> dependencyRule(std::string_view target, const Assembly &assembly);

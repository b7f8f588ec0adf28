// DPX files measured against their header before OpenImageIO reads their pixels. Its DPX reader
// checks the length of what it reads only for 8, 16, 32 and 64-bit samples without padding;
// for the others (10 and 12-bit samples, padded rows) a file that ends before its rows do reads
// as whatever its buffer held.
#pragma once

#include <string>

namespace tool {

// Why the DPX file at `path` is not read: it ends before the rows of its first image element, as
// the reader lays them out (from the element's data offset, each row its samples packed or
// filled into 32-bit words, as the header says, and the row's padding). Empty when the file
// holds them, when the element's samples are of a kind the reader lays out otherwise (run-length
// encoded, or of another bit depth), and for a file that is no DPX: the reader decides then.
std::string DpxRefusal(const std::string& path);

}  // namespace tool

#pragma once
// Renderings of received bytes for the receive pane: HEX, CHR and TXT.
#include <cstddef>
#include <cstdint>
#include <string>

enum DisplayMode : int32_t { HEX = 0, CHR = 1, TXT = 2, TXT2 = 3 };

// Each empties chunk, then appends every byte's text to chunk and to store.
// A count of zero or less leaves chunk empty and store unchanged.
void RenderHex(const char *data, int count, std::string &store, std::string &chunk);
void RenderChr(const char *data, int count, std::string &store, std::string &chunk);
void RenderTxt(const char *data, int count, std::string &store, std::string &chunk);

// The HEX text of count bytes ("xx " each) at out, which has room for count * 3.
void WriteHexText(const char *data, size_t count, char *out);

// Appends count bytes to a received-data store; a long store grows in large steps.
void AppendToStore(std::string &store, const char *data, size_t count);

// The CHR name of a control byte 0x00..0x1F or 0x7F ("<STX>"), else nullptr.
const char *ControlCodeText(unsigned char b);

// Length of the CHR rendering of count bytes, without building it.
uint64_t ChrTextLength(const char *data, size_t count);
// Length of one byte's CHR text (2, 5 or 6).
int ChrByteLength(unsigned char b);

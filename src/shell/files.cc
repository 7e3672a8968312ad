// The file layer. Placeholder until it is written.
#include "shell/files.h"

#include <cstdlib>

struct TextFileState {};
struct RecordFileState {};

std::string MapPath(std::string_view dos_path) { return std::string(dos_path); }
bool FileExists(std::string_view) { return false; }
void RemoveTemporaryFiles() {}
void RemoveTemporaryFilesFromSignal() {}

TextFile::TextFile() = default;
TextFile::~TextFile() = default;
void TextFile::Assign(std::string_view) { std::abort(); }
const std::string& TextFile::Name() const { std::abort(); }
void TextFile::OpenRead(Where) { std::abort(); }
void TextFile::Create(Where) { std::abort(); }
void TextFile::Append(Where) { std::abort(); }
std::string TextFile::ReadLine(Where) { std::abort(); }
void TextFile::SkipLine(Where) { std::abort(); }
std::string TextFile::ReadWholeLine(Where) { std::abort(); }
int32_t TextFile::ReadNumber(Where) { std::abort(); }
void TextFile::Write(std::string_view, Where) { std::abort(); }
void TextFile::WriteInt(int32_t, Where) { std::abort(); }
void TextFile::WriteLineEnd(Where) { std::abort(); }
void TextFile::WriteLine(std::string_view, Where) { std::abort(); }
void TextFile::Close(Where) { std::abort(); }
bool TextFile::IsOpen() const { return false; }

RecordFile::RecordFile() = default;
RecordFile::~RecordFile() = default;
void RecordFile::Assign(std::string_view) { std::abort(); }
const std::string& RecordFile::Name() const { std::abort(); }
void RecordFile::Open(size_t, Where) { std::abort(); }
void RecordFile::Seek(int64_t, Where) { std::abort(); }
void RecordFile::Read(uint8_t*, Where) { std::abort(); }
bool RecordFile::AtEnd(Where) { std::abort(); }
int64_t RecordFile::SizeInBytes(Where) { std::abort(); }
void RecordFile::Close(Where) { std::abort(); }
bool RecordFile::IsOpen() const { return false; }

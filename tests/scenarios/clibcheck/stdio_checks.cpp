// Files through FILE: writing and reading back in text and binary mode (text
// mode writes the platform's line end, lineEnd "CRLF" or "LF"), line and
// character input with ungetc, positions, the end and error flags, buffers,
// errors of missing files, remove, and fileno of the standard streams.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "clibcheck.h"

namespace {

const char kName[] = "CLIBCHK.TMP";

// The file's bytes as binary input gives them.
size_t ReadBack(char* bytes, size_t capacity)
{
    FILE* file = fopen(kName, "rb");
    if (!CHECK(file != nullptr))
        return 0;
    const size_t got = fread(bytes, 1, capacity, file);
    CHECK_EQ(fclose(file), 0);
    return got;
}

void TextChecks(bool crlf)
{
    FILE* file = fopen(kName, "w");
    if (!CHECK(file != nullptr))
        return;
    CHECK(fputs("first line\n", file) >= 0);
    CHECK_EQ(fputc('x', file), 'x');
    CHECK_EQ(putc('\n', file), '\n');
    CHECK(fputs("3 third\n", file) >= 0);
    CHECK_EQ(fclose(file), 0);

    char bytes[64];
    const size_t got = ReadBack(bytes, sizeof bytes);
    const char* expected = crlf ? "first line\r\nx\r\n3 third\r\n" : "first line\nx\n3 third\n";
    CHECK_EQ(static_cast<int32_t>(got), static_cast<int32_t>(strlen(expected)));
    CHECK(got == strlen(expected) && memcmp(bytes, expected, got) == 0);

    // Read back as text: the platform's line ends read as '\n'.
    file = fopen(kName, "r");
    if (!CHECK(file != nullptr))
        return;
    char line[32];
    CHECK(fgets(line, sizeof line, file) == line);
    CHECK_TEXT(line, "first line\n");
    CHECK_EQ(fgetc(file), 'x');
    CHECK_EQ(ungetc('y', file), 'y');
    CHECK_EQ(getc(file), 'y');
    CHECK_EQ(fgetc(file), '\n');
    char rest[16];
    CHECK(fgets(rest, sizeof rest, file) == rest);
    CHECK_TEXT(rest, "3 third\n");
    CHECK_EQ(fgetc(file), EOF);
    CHECK(feof(file) != 0);
    CHECK(ferror(file) == 0);
    clearerr(file);
    CHECK(feof(file) == 0);
    CHECK(fgets(line, sizeof line, file) == nullptr);
    CHECK_EQ(fclose(file), 0);
}

void BinaryChecks()
{
    FILE* file = fopen(kName, "wb+");
    if (!CHECK(file != nullptr))
        return;
    unsigned char block[300];
    for (int i = 0; i < 300; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    CHECK_EQ(static_cast<int32_t>(fwrite(block, 3, 100, file)), 100);
    CHECK_EQ(static_cast<int32_t>(ftell(file)), 300);
    CHECK_EQ(fseek(file, 10, SEEK_SET), 0);
    CHECK_EQ(fgetc(file), 70);
    CHECK_EQ(fseek(file, -1, SEEK_END), 0);
    CHECK_EQ(fgetc(file), static_cast<unsigned char>(299 * 7));
    CHECK_EQ(fseek(file, -20, SEEK_CUR), 0);
    CHECK_EQ(static_cast<int32_t>(ftell(file)), 280);
    rewind(file);
    unsigned char again[300];
    CHECK_EQ(static_cast<int32_t>(fread(again, 1, sizeof again, file)), 300);
    CHECK(memcmp(block, again, 300) == 0);
    CHECK_EQ(static_cast<int32_t>(fread(again, 1, 1, file)), 0);
    CHECK(feof(file) != 0);
    CHECK_EQ(fflush(file), 0);
    CHECK_EQ(fclose(file), 0);

    // Appending, with a buffer of the program's own and then none.
    static char buffer[64];
    file = fopen(kName, "ab");
    if (CHECK(file != nullptr)) {
        CHECK_EQ(setvbuf(file, buffer, _IOFBF, sizeof buffer), 0);
        CHECK_EQ(static_cast<int32_t>(fwrite("end", 1, 3, file)), 3);
        CHECK_EQ(fclose(file), 0);
    }
    file = fopen(kName, "rb");
    if (CHECK(file != nullptr)) {
        setbuf(file, nullptr);
        CHECK_EQ(fseek(file, 300, SEEK_SET), 0);
        char tail[4] = "";
        CHECK_EQ(static_cast<int32_t>(fread(tail, 1, 3, file)), 3);
        CHECK(memcmp(tail, "end", 3) == 0);
        CHECK_EQ(fclose(file), 0);
    }
}

void ErrorChecks()
{
    CHECK_EQ(remove(kName), 0);
    errno = 0;
    CHECK(fopen(kName, "r") == nullptr);
    CHECK_EQ(errno, ENOENT);
    errno = 0;
    CHECK_EQ(remove(kName), -1);
    CHECK_EQ(errno, ENOENT);
    CHECK(fopen("NODIR/NOFILE.TXT", "w") == nullptr);
    CHECK_EQ(fileno(stdin), 0);
    CHECK_EQ(fileno(stdout), 1);
    CHECK_EQ(fileno(stderr), 2);
    // perror's line goes to standard error (the scenario reads it there).
    errno = ENOENT;
    perror("perror");
}

}  // namespace

void RunStdioChecks(const char* lineEnd)
{
    CheckGroup("text files");
    TextChecks(strcmp(lineEnd, "CRLF") == 0);
    CheckGroup("binary files");
    BinaryChecks();
    CheckGroup("errors and standard streams");
    ErrorChecks();

}

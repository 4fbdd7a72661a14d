/*
 * Checks, case by case, the text that cause gives for an error number: each number listed with a
 * text must give exactly that Portuguese text, and the numbers listed without one, 0 included,
 * must give a null pointer. The table runs as one parameterized test, each instance named through
 * named_case().
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "cause.h"
#include "test_text.h"

namespace {

// One row: `name` labels the test instance, and `err` is the error number handed to cause.
struct cause_case {
    const char* name;
    int err;
    const char* text; // nullptr: the system's own text is shown
};

// Every cause the program knows, each in Portuguese, and two it does not.
const cause_case cases[] = {
    {"standard input is a directory", EISDIR, "é um diretório"},
    {"a closed descriptor", EBADF, "descritor de arquivo inválido (fechado, ou não aberto para isso)"},
    {"a full disk", ENOSPC, "não há espaço livre no dispositivo"},
    {"the reader of the output is gone", EPIPE, "pipe quebrado (quem lia a saída terminou)"},
    {"an input and output error", EIO, "erro de entrada e saída"},
    {"no permission", EACCES, "permissão negada"},
    {"an operation not permitted", EPERM, "operação não permitida"},
    {"a file too large", EFBIG, "arquivo grande demais"},
    {"a read-only file system", EROFS, "sistema de arquivos somente para leitura"},
    {"a descriptor that takes no such operation", EINVAL, "o descritor não aceita esta operação"},
    {"no such device or address", ENXIO, "dispositivo ou endereço inexistente"},
    {"no such device", ENODEV, "dispositivo inexistente"},
    {"no memory left", ENOMEM, "memória insuficiente"},
    {"a connection reset by its other end", ECONNRESET, "conexão encerrada pelo outro lado"},
    {"a time-out", ETIMEDOUT, "tempo esgotado"},
#ifdef EDQUOT
    {"a disk quota exceeded", EDQUOT, "cota de disco excedida"},
#endif
#ifdef ENOTCONN
    {"a socket not connected", ENOTCONN, "o socket não está conectado"},
#endif
    {"a cause the program does not know", EDOM, nullptr},
    {"no error at all", 0, nullptr},
};

struct Cause : testing::TestWithParam<cause_case> { };

TEST_P(Cause, IsSaidInPortuguese)
{
    const char* const text = cause(GetParam().err);
    if (GetParam().text == nullptr) {
        EXPECT_EQ(text, nullptr);
    } else {
        // ASSERT ends the case at once on null, so EXPECT_STREQ never reads through a null
        // pointer.
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, GetParam().text);
    }
}

// Each instance is named by the prefix Failures, the suite and its case's name.
INSTANTIATE_TEST_SUITE_P(Failures, Cause, testing::ValuesIn(cases), named_case());

} // namespace

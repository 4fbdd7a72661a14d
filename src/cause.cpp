#include "cause.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace {

struct known_cause {
    int err;
    const char* text;
};

// The causes a user meets when a standard stream is a directory, a closed
// descriptor, a full disk, a pipe whose reader is gone, a device, a file he
// may not write, and the like.
const known_cause causes[] = {
    {EISDIR, "é um diretório"},
    {EBADF, "descritor de arquivo inválido (fechado, ou não aberto para isso)"},
    {ENOSPC, "não há espaço livre no dispositivo"},
    {EPIPE, "pipe quebrado (quem lia a saída terminou)"},
    {EIO, "erro de entrada e saída"},
    {EACCES, "permissão negada"},
    {EPERM, "operação não permitida"},
    {EFBIG, "arquivo grande demais"},
    {EROFS, "sistema de arquivos somente para leitura"},
    {EINVAL, "o descritor não aceita esta operação"},
    {ENXIO, "dispositivo ou endereço inexistente"},
    {ENODEV, "dispositivo inexistente"},
    {ENOMEM, "memória insuficiente"},
    {ECONNRESET, "conexão encerrada pelo outro lado"},
    {ETIMEDOUT, "tempo esgotado"},
#ifdef EDQUOT
    {EDQUOT, "cota de disco excedida"},
#endif
#ifdef ENOTCONN
    {ENOTCONN, "o socket não está conectado"},
#endif
};

} // namespace

const char* cause(int err)
{
    const known_cause* const c =
        std::find_if(std::begin(causes), std::end(causes), [err](const known_cause& k) { return k.err == err; });
    return c != std::end(causes) ? c->text : nullptr;
}

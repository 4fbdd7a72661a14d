# Makes one text file for the Windows ZIP: a manual page (*.1) formatted by
# groff as plain text, any other file as it is; CR LF line ends either way.
# The text is written in UTF-16, little-endian, with its byte order mark:
# Notepad reads that on every Windows, and cmd's type shows its accents
# whatever the console's code page, where UTF-8 shows them only under
# chcp 65001. Without iconv it is UTF-8 with a byte order mark, which
# Notepad reads too.
#
#   cmake -DIN=source -DOUT=file.txt [-DGROFF=groff] [-DICONV=iconv] -P windows-text.cmake
if(IN MATCHES "\\.1$")
  # -k: the page's UTF-8; -P -cbou: no escape sequences, no overstriking.
  execute_process(COMMAND ${GROFF} -k -man -Tutf8 -P -cbou ${IN}
    OUTPUT_VARIABLE text
    COMMAND_ERROR_IS_FATAL ANY)
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom) # U+FEFF in UTF-8
if(ICONV)
  file(WRITE ${OUT}.utf8 "${bom}${text}")
  execute_process(COMMAND ${ICONV} -f UTF-8 -t UTF-16LE ${OUT}.utf8
    OUTPUT_FILE ${OUT}
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${OUT}.utf8)
else()
  file(WRITE ${OUT} "${bom}${text}")
endif()

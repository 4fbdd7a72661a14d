# Makes one text file for the Windows ZIP: a manual page (*.1) formatted by
# groff as plain text, any other file as it is; CR LF line ends either way.
#
#   cmake -DIN=source -DOUT=file.txt [-DGROFF=groff] -P windows-text.cmake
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
file(WRITE ${OUT} "${text}")

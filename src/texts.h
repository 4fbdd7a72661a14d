// The program's texts, in Portuguese, exact to the byte, but for the causes
// of failed reads and writes (cause.cpp, a table by error number). The
// dialogue's are written by both the quick results (quick_results.cpp) and
// the dialogue's cycle (dialogue.cpp), and the quick results' pieces take
// their widths from them: a text that no longer fits the room that a result
// asks for fails to compile, saying what to widen.
#pragma once

// The total prompt.
constexpr char prompt[] = "\nDigite o total de segundos\n";

// The result's fixed texts around its numbers (total, hours, minutes,
// seconds), then result_end. The screen shows two spaces between the colon
// and "equivale".
constexpr char before_total[] = "\n";
constexpr char after_total[] = " Segundos: ";
constexpr char before_hours[] = " equivale a:\n\t";
constexpr char after_hours[] = "\thoras\n\t";
constexpr char after_minutes[] = "\tminutos\n\t";
constexpr char after_seconds[] = "\tsegundos!";

// The end of every result: the key prompt, on a line of its own after an
// empty one, the cursor left after its final space.
constexpr char result_end[] = "\n\nTecle BACKSPACE para sair ";
// The key prompt alone, which the console shows when output goes elsewhere.
constexpr const char* key_prompt = result_end + 2;

// The reports of a rejected total.
constexpr char no_number_text[] = "\nValor rejeitado: digite um total inteiro de segundos.\n";
constexpr char out_of_range_text[] = "\nValor fora do limite: use de -2147483648 a 2147483647.\n";

// --help.
constexpr char usage_head[] = "Uso: segundos [--help | --version]\n"
                              "\n"
                              "Converte um total de segundos em horas, minutos e segundos.\n"
                              "Digite um total inteiro (decimal, 0x hexadecimal, 0 octal, com sinal + ou -)\n"
                              "e tecle Enter: o programa mostra as horas, os minutos e os segundos e espera\n"
                              "uma tecla. BACKSPACE encerra; qualquer outra tecla pede o próximo total.\n"
                              "\n";
#ifdef _WIN32
// A Windows console has no printf, setsid, cron nor man: the totals come
// from a file or the console, and the manual is the ZIP's manual.txt.
constexpr char usage_rest[] = "Os totais também podem vir de um arquivo, e as teclas do console:\n"
                              "  segundos < totais.txt > resultado.txt\n"
                              "\n"
                              "Status de saída: 0 ao teclar BACKSPACE ou no fim da entrada;\n"
                              "1 em erro de leitura ou de escrita; -1073741510 (0xC000013A)\n"
                              "com Ctrl+C no pedido de um total.\n"
                              "\n"
                              "Mais informações: veja o manual.txt que acompanha o programa.\n";
#else
constexpr char usage_rest[] = "Os totais também podem vir de um arquivo ou de um pipe:\n"
                              "  printf '3661\\n86400\\n' | segundos\n"
                              "Sem terminal de controle (sob setsid ou cron) nenhuma tecla é esperada.\n"
                              "\n"
                              "Status de saída: 0 ao teclar BACKSPACE ou no fim da entrada;\n"
                              "1 em erro de leitura ou de escrita.\n"
                              "\n"
                              "Mais informações: veja man segundos.\n";
#endif

// A failed read or write of a standard stream: the head, what failed, then
// its cause.
constexpr char failure_head[] = "segundos: erro ao ";
constexpr char writing_output[] = "escrever na saída padrão";
constexpr char reading_input[] = "ler a entrada padrão";
// The cause when the input is text in UTF-16.
// Two lines, as the other messages fit an 80-column window.
constexpr char utf16_text[] = "o texto está em UTF-16 (\"Unicode\"),\n"
                              "que o programa não lê; salve os totais em UTF-8 ou ANSI\n";

// The dialogue's texts, in Portuguese, exact to the byte: the quick answers
// (quick_answers.cpp) and the dialogue (dialogue.cpp) write them, and the
// quick answers' pieces take their widths from them.
#pragma once

// The total prompt.
constexpr char prompt[] = "\nDigite o total de segundos\n";

// The answer's fixed texts around its numbers (total, hours, minutes,
// seconds), then answer_end. The screen shows two spaces between the colon
// and "equivale".
constexpr char before_total[] = "\n";
constexpr char after_total[] = " Segundos: ";
constexpr char before_hours[] = " equivale a:\n\t";
constexpr char after_hours[] = "\thoras\n\t";
constexpr char after_minutes[] = "\tminutos\n\t";
constexpr char after_seconds[] = "\tsegundos!";

// The end of every answer: the key prompt, on a line of its own after an
// empty one, the cursor left after its final space.
constexpr char answer_end[] = "\n\nTecle BACKSPACE para sair ";
// The key prompt alone, which the console shows when output goes elsewhere.
constexpr const char* key_prompt = answer_end + 2;

// The reports of a rejected total.
constexpr char no_number_text[] = "\nValor rejeitado: digite um total inteiro de segundos.\n";
constexpr char out_of_range_text[] = "\nValor fora do limite: use de -2147483648 a 2147483647.\n";

// An expression read from its InputForm text for a test, with a failure
// that names the text when it does not read.
#ifndef TESTS_CONSOLE_EXPRESSION_LUE_H
#define TESTS_CONSOLE_EXPRESSION_LUE_H

#include <gtest/gtest.h>

#include <string>

#include "expression.h"

inline console::expression lu(const std::string& texte) {
  auto e = console::lire_expression(texte);
  EXPECT_TRUE(e.has_value()) << texte;
  return e ? *e : console::expression{};
}

#endif

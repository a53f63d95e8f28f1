/*
 * Joins the program name and the message into one error line that ends in a line feed.
 */
#include "app/FatalError.h"

namespace tvl {

std::string FatalErrorText(const std::string& program, const std::string& message) {
    return program + ": " + message + "\n";
}

}  // namespace tvl

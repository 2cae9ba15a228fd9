#include "intro/message_texts.h"

namespace korvax {

const std::array<const char*, message_count> message_texts = {
    "      Hello, Welcome to the Korvax.",       "      I hope this is a good intro. ",
    "   Oh, I'm sorry, did you want greets?",    "      You want them? Here they are.   ",
    "Qwelm/Nimbrix/Zandu/Oxlo/Pyxa/Drub/Trel",   "Pelmora/Ruxbane/Zolt/Vimo/Kwib/Hexil/Fen",
    "Okay, there you go, and now a few Creds!",
    " Coding by Ferrix, Music by Tanglewave",  // the handles of the end text
    " Font by Glyphid, Final Pic by Marrow ",    "Lonely? Call Brenda at 555-0137 tonight!",
    "Goodbye, happy peanuts, have a nice life!",  // one character wider than the page
};

const char* const title_text = "V E L T R A N E  P R O D U C T I O N S";

}  // namespace korvax

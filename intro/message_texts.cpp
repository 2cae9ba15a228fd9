#include "intro/message_texts.h"

namespace korvax {

const std::array<const char*, message_count> message_texts = {
    "      Hello, Welcome to the Korvax.",        // 1
    "      I hope this is a good intro. ",        // 2
    "   Oh, I'm sorry, did you want greets?",     // 3
    "      You want them? Here they are.   ",     // 4
    "Qwelm/Nimbrix/Zandu/Oxlo/Pyxa/Drub/Trel",    // 5: groups of our own invention
    "Pelmora/Ruxbane/Zolt/Vimo/Kwib/Hexil/Fen",   // 6
    "Okay, there you go, and now a few Creds!",   // 7
    " Coding by Ferrix, Music by Tanglewave",     // 8: the handles of the end text
    " Font by Glyphid, Final Pic by Marrow ",     // 9
    "Lonely? Call Brenda at 555-0137 tonight!",   // 10: a number kept for fiction
    "Goodbye, happy peanuts, have a nice life!",  // 11: one character wider than the page
};

const char* const title_text = "V E L T R A N E  P R O D U C T I O N S";

}  // namespace korvax

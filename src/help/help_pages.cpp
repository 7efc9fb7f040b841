/*
 * Holds all the wording of the help screens as compile-time tables of positioned, coloured strings
 * and hands it out read-only. Small builder functions fix the colour pair of each kind of item, so
 * the tables give just a row, a column and the words. A page's table is joined to its prompt and
 * prompt column in kPages, where the page's enum value picks the entry; the menu is handed out as
 * two lists, because its key letters are drawn last. Highlighted words are items of their own,
 * listed after the line whose blank gap they fill, so a caller that draws in list order leaves
 * them on top. Nothing here changes at run time, so the accessors can be called in any order.
 */
#include "help/help_pages.h"

#include <array>

#include "ui/colours.h"

namespace zeph::help {
namespace {

using namespace colour;

// The four kinds of item on the help screens.
constexpr ScreenText title(int row, int col, std::string_view words) {
  // The values are positional: row, column, foreground, background, words. Both colours are given
  // in the same way, so swapping them would still compile and only show on the screen.
  return {row, col, kYellow, kLightRed, words};  // titles and some subtitles
}
// Yellow on blue is also what helpPage and drawHelpMenu set for the prompt row, so body lines and
// prompt look alike. Pass string literals: only a view of the words is handed on, and it must
// outlive the tables.
constexpr ScreenText text(int row, int col, std::string_view words) {
  return {row, col, kYellow, kBlue, words};
}
// The background is the same blue as a body line's, so only the letters stand out. The words must
// fit the gap left for them in that line: a longer word would cover the letters after the gap.
constexpr ScreenText white(int row, int col, std::string_view words) {
  return {row, col, kWhite, kBlue, words};  // highlighted words
}
// Works like white(), gap included; the data entry page on the remaining prompts uses it for its
// three length limits.
constexpr ScreenText cyan(int row, int col, std::string_view words) {
  return {row, col, kLightCyan, kBlue, words};  // highlighted numbers
}

// A row of spaces is still an item with a blue background, unlike a row left out of the table. It
// goes above and below the heading on row 13, so the menu text stays one block.
constexpr std::string_view kBlankMenuLine = "                                                ";

// The brackets are left empty here, for kMenuKeyLetters to fill. Between the two lists
// drawHelpMenu blanks the prompt row, which is why they are not one table.
constexpr ScreenText kMenuTexts[] = {
    title(5, 30, " ZEPH SEARCH HELP MENU "),
    text(8, 17, "The ZEPH SEARCH Help function is quite simple.   "),
    text(9, 17, "Your main concerns are probably related to the   "),
    text(10, 17, "Entering and Editing of the Database, and the   "),
    text(11, 17, "Searching of the Database for information."),
    text(12, 17, kBlankMenuLine),
    text(13, 17, "    Choose Help on the Following Subjects.      "),
    text(14, 17, kBlankMenuLine),
    text(15, 17, " ( )ata Entry Function   ( )earch Database      "),
    text(16, 17, " ( )dit Data Function    ( )iew Stored Data     "),
    text(17, 17, " ( )rint Stored Files    ( )ile Storage         "),
    text(18, 17, " ( )ombine New Data      ( )uit Help System     "),
};

// Each letter lands between its brackets. On row 15 the line starts at column 17 with a space and
// "(", so the first gap is column 19; the second gap is 26 characters into the line, at column 43.
// The letters must agree with kMenuChoices and the Q test in helpMenu, which decide what a key
// does: changing one here changes only what is shown.
constexpr ScreenText kMenuKeyLetters[] = {
    white(15, 19, "D"), white(15, 43, "S"), white(16, 19, "E"), white(16, 43, "V"),
    white(17, 19, "P"), white(17, 43, "F"), white(18, 19, "C"), white(18, 43, "Q"),
};

// The file name starts at column 30, 13 characters into row 15, and its 10 letters end at column
// 39, leaving one blank on either side. Rewording the line before the gap means moving this column
// too.
constexpr ScreenText kDataEntryIntro[] = {
    title(5, 30, " Data Entry Help Intro.  "),
    title(7, 26, " CAUTION  *** READ CAREFULLY *** "),
    text(13, 17, "Data will be Imported to the Current Database "),
    text(14, 17, "and sorted to the proper order.               "),
    text(15, 17, "A file named            is created, and you   "),
    text(16, 17, "will be given the Option of Combining this with"),
    text(17, 17, "the current Database or Saving it until later."),
    white(15, 30, "TEMPZK.DAT"),
};

// The key to quit is highlighted from column 37 to 45 on row 16. This first prompt takes a number,
// hence an 8 here where the later prompts take Q.
constexpr ScreenText kDataEntryPage1[] = {
    title(5, 29, " Help - Data Entry Page 1 "),
    title(7, 29, "  First Prompt Year/Month "),
    text(9, 17, "    The FIRST Prompt MUST be a NUMERICAL entry"),
    text(10, 17, "    showing the Year and Month. It Must be 4 "),
    text(11, 17, "    numbers in length. i.e. February 1995 is "),
    text(12, 17, "    entered as 9502. This will be necessary  "),
    text(13, 17, "    for every index entry as it allows the   "),
    text(14, 17, "    program to SORT your new entries into    "),
    text(15, 17, "    Numerical Order based on Year of Issue. "),
    text(16, 17, "    Remember, Enter            at the First  "),
    text(17, 17, "    Prompt to QUIT this Function completely. "),
    white(16, 37, "8 (Eight)"),
};

// The gap on row 12 has no room to spare: "95Feb" takes columns 32 to 36 and the full stop of the
// body line stands at 37. A longer sample would overwrite it.
constexpr ScreenText kDataEntryPage2[] = {
    title(5, 28, "  Help Data Entry Page 2  "),
    title(7, 28, " Second Prompt Year Month "),
    text(9, 17, "    The SECOND Prompt is the ALPHANUMERIC    "),
    text(10, 17, "    Entry of the Year and Month. It Must be 5 "),
    text(11, 17, "    characters in length. February 1995 is  "),
    text(12, 17, "    entered as      . The letters ZK are     "),
    text(13, 17, "    tacked on the end of this entry by the   "),
    text(14, 17, "    program. This is the       line you see  "),
    text(15, 17, "    when Viewing or Printing the INFOZK##.DAT."),
    text(16, 17, "    Remember, Enter (Q) at any of the remaining "),
    text(17, 17, "    prompts to QUIT this Function completely. "),
    white(12, 32, "95Feb"),
    white(14, 42, "ISSUE"),
};

// The limits 30, 78 and 40 are plain words, not taken from the code that enforces them, so a
// changed limit has to be changed here by hand. The highlights are not in row order (15 before
// 11), which does no harm because they do not overlap; they only have to follow the body lines.
constexpr ScreenText kDataEntryPage3[] = {
    title(5, 28, "  Help Data Entry Page 3  "),
    title(7, 28, "    Remaining prompts     "),
    text(9, 17, "   The Remaining Data Entry Prompts are      "),
    text(10, 17, "   Self Explanatory.  The Title and Author   "),
    text(11, 17, "   entries must be no more than    Characters"),
    text(12, 17, "   You may have to be a little innovative in "),
    text(13, 17, "   what you choose to enter.                 "),
    text(14, 17, "   There are Two Lines for the Article Details."),
    text(15, 17, "   Line 1:    Characters  Line 2:    Characters "),
    text(16, 17, "   Entering ( ) at any of these Prompts WILL "),
    text(17, 17, "              ABORT This Entry               "),
    white(16, 30, "Q"),
    cyan(15, 28, "78"),
    cyan(15, 51, "40"),
    cyan(11, 49, "30"),
};

// One page serves both kinds of search: SingleSearch and DoubleSearch both open it, and Q returns
// to whichever of the two called. Its wording therefore has to cover one string as well as two.
constexpr ScreenText kSearchPage[] = {
    title(5, 30, "  SEARCH Database Help  "),
    text(7, 17, " 1- Enter (Q) at ANY PROMPT to Quit.           "),
    text(8, 17, " 2- Single String SEARCHES require a minimum  "),
    text(9, 17, "    3 Characters to SEARCH for. This function "),
    text(10, 17, "    finds ALL entries containing the STRING. "),
    text(11, 17, " 3- Double String SEARCHES require Something "),
    text(12, 17, "    at BOTH prompts. However STRING 2 May have"),
    text(13, 17, "    Less than 3 Characters. Remember, the more"),
    text(14, 17, "    you enter to SEARCH for, the LESS likely  "),
    text(15, 17, "    you will be successful. See #5 below.     "),
    text(16, 17, " 4- String 1 AND String 2 are SEARCHED for.   "),
    text(17, 17, " 5- Partial Names, i.e. Colora will yield more"),
    text(18, 17, "    entries than Colorado Midland.            "),
};

// No contextCode opens this page, so it is reached from the menu with F, and Q leads to the main
// menu. On row 8 the 12 letters of the file name fill columns 23 to 34, right up to the full stop
// at 35.
constexpr ScreenText kFilesPage[] = {
    title(5, 30, "     Files Created      "),
    text(7, 17, "Every successful SEARCH is written to a File      "),
    text(8, 17, "named             . The ## represent 01/02/03     "),
    text(9, 17, "etc. Eight SEARCHED Files are saved and may be    "),
    text(10, 17, "Viewed from Main Menu choice #3. The Most recent "),
    text(11, 17, "SEARCHED file is Highlighted.                    "),
    text(12, 17, "  The Ninth SEARCH, causes a Warning Text to be  "),
    text(13, 17, "displayed. This simply states that the previous  "),
    text(14, 17, "files will be Overwritten with the next SEARCH,  "),
    text(15, 17, "beginning with INFOZK01.DAT, INFOZK02.DAT etc.   "),
    text(16, 17, "  ONLY one file is replaced at a time. Previous"),
    text(17, 17, "files are still available for Printing or for  "),
    text(18, 17, "viewing.                                      "),
    white(8, 23, "INFOZK##.DAT"),
};

// Opened directly from the print list, or with P from the menu. With contextCode PrintList, Q goes
// back to that list and sets its mode to Print again.
constexpr ScreenText kPrintPage[] = {
    title(5, 30, "       Print Help       "),
    text(9, 17, "  The print Function simply uses the DOS      "),
    text(10, 17, "LPRINT command. This Requires that your Printer"),
    text(11, 17, "be turned on before selecting Print.          "),
    text(12, 17, "  The printed page will be identical in format"),
    text(13, 17, "to the View Page you see with Menu Choice #3. "),
    text(14, 17, "There will be 8 entries printed per page.     "),
    text(15, 17, "  The Print function is ONLY available from   "),
    text(16, 17, "the Main Menu...Choice #4.                    "),
};

// First of four editor pages linked by Enter. The order of reading comes from onEnter in
// kPageRules, not from the tables, so a page added between two others needs its link there as
// well.
constexpr ScreenText kEditorPage1[] = {
    title(5, 30, " Help - Editor Page 1 "),
    text(7, 20, "              Edit Information               "),
    text(9, 17, "There will be times when you make a mistake in "),
    text(10, 17, "Your Data Entry. You may even find Mistakes in"),
    text(11, 17, "Data that I have entered. The Editor will allow"),
    text(12, 17, "you to Correct EACH section of Data, one at a "),
    text(13, 17, "time.                                         "),
    text(14, 17, "The        simply SEARCHES for the error and  "),
    text(15, 17, "allows you to re-type the corrected information."),
    text(16, 17, "You may find instances of double spacing in   "),
    text(17, 17, "the DATA I have entered. These may be corrected."),
    text(18, 17, "              Details Next Page.                "),
    white(14, 21, "EDITOR"),
};

// Four gaps are filled here. The one on row 9 opens the line: "EDIT" takes columns 17 to 20 and
// the comma follows at 21, so the body line has to begin with exactly four spaces.
constexpr ScreenText kEditorPage2[] = {
    title(5, 30, " Help - Editor Page 2 "),
    text(8, 17, "  When you notice something you would like to  "),
    text(9, 17, "    , make a note of the Error. Now you may choose"),
    text(10, 17, "Edit Data from the Main Menu. In effect you will"),
    text(11, 17, "SEARCH for the error. Once located, that entry"),
    text(12, 17, "will be displayed and you may change ANY part "),
    text(13, 17, "of it. The     Information will be written back"),
    text(14, 17, "to the Database. It is suggested that you EDIT"),
    text(15, 17, "the            file, created when you ENTER new"),
    text(16, 17, "information,        you combine it with the   "),
    text(17, 17, "Current Database. See Combine New Data.       "),
    white(9, 17, "EDIT"),
    white(13, 28, "NEW"),
    white(16, 30, "BEFORE"),
    white(15, 21, "TEMPZK.DAT"),
};

// The six choices on row 9 are four columns apart: the first gap is at column 20, the next at 24,
// and so on to 40. A seventh choice would go at 44, with its own brackets in the body line.
constexpr ScreenText kEditorPage3[] = {
    title(5, 30, " Help - Editor Page 3 "),
    text(8, 17, "  On the Edit Screen you will find the choices "),
    text(9, 17, "  ( ) ( ) ( ) ( ) ( ) ( ). Their meanings will be"),
    text(10, 17, "Obvious. As you choose a letter, one of the "),
    text(11, 17, "lines under NEW DATA is highlighted. Simply "),
    text(12, 17, "enter the Corrected Text you want and Hit Enter"),
    text(13, 17, "You may choose another Letter to EDIT another  "),
    text(14, 17, "part of this entry, or choose (Q) to SEARCH for"),
    text(15, 17, "the next ERROR. Choosing (H) will bring you to"),
    text(16, 17, "this Help File. Each ERROR has to be SEARCHED "),
    text(17, 17, "and Edited separately.                        "),
    white(9, 20, "I"),
    white(9, 24, "M"),
    white(9, 28, "T"),
    white(9, 32, "A"),
    white(9, 36, "1"),
    white(9, 40, "2"),
};

// Besides following the third editor page, this one opens directly when contextCode is
// EditMatchLimit, so its first sentence has to make sense to a user who has just met the limit.
// The 50 is plain text, to be kept in step with the editor by hand. "VERY COMMON" fills columns 27
// to 37, up to the comma at 38.
constexpr ScreenText kEditorPage4[] = {
    title(5, 30, " Help - Editor Page 4 "),
    text(8, 17, "  You have reached the       of Entries that   "),
    text(9, 17, "  ZEPH SEARCH will handle at one time.         "),
    text(10, 17, "  This is caused by SEARCHING for a Text String"),
    text(11, 17, "  that is            , such as `TIME'. The String"),
    text(12, 17, "  `TIME' results in 83 entries. EDIT is limited"),
    text(13, 17, "  to            per EDIT. I suggest you re-enter"),
    text(14, 17, "  your SEARCH Criteria adding more to the TEXT."),
    text(15, 17, "  Otherwise you will get TIMESAVER, TIMESLICE,"),
    text(16, 17, "  TIMELINE, TIMES, TIMER, etc, etc, etc.      "),
    white(8, 40, "LIMIT"),
    white(11, 27, "VERY COMMON"),
    white(13, 22, "50 ENTRIES"),
};

// The spaces around " COMBINE " belong to the highlighted item: its nine characters cover columns
// 27 to 35 on row 11, so the word itself starts at 28.
constexpr ScreenText kCombinePage1[] = {
    title(5, 27, " Help - Combine File Page 1 "),
    text(7, 20, "           Combine New Information       "),
    text(8, 17, "  When you enter new information (Menu #5), a  "),
    text(9, 17, "file named TEMPZK.DAT is created. Once you have "),
    text(10, 17, "completed your Data Entry, you will be able to  "),
    text(11, 17, "Choose to           this new Data with the current"),
    text(12, 17, "Database. It is suggested that you Enter One  "),
    text(13, 17, "Month worth of information Before Combining it.  "),
    text(14, 17, "  Once you feel that you are finished you should"),
    text(15, 17, "VIEW the TEMPZK.DAT and check your entries. You"),
    text(16, 17, "may then EDIT the file Before combining it with  "),
    text(17, 17, "the Permanent Data. It is           for you to  "),
    text(18, 17, "check the ISSUE #.  See Data Help Prompt 1"),
    white(11, 27, " COMBINE "),
    white(17, 43, "IMPORTANT"),
};

// Enter leads from here to the help menu, and the text ends on row 18, like the longest of the
// other pages, which keeps it clear of the prompt.
constexpr ScreenText kCombinePage2[] = {
    title(5, 27, " Help - Combine File Page 2 "),
    text(7, 20, "           Combine New Information       "),
    text(8, 17, "  The process of Combining the New Data with the"),
    text(9, 17, "Permanent Data, is Fairly slow. The program will"),
    text(10, 17, "first make a Backup of the ZKRDB.DAT. Then it will"),
    text(11, 17, "Combine the two portions into a TEMPZKDB.DAT.     "),
    text(12, 17, "  If this is Completely Successful only then will "),
    text(13, 17, "the Temporary file be Re-Named ZKRDB.DAT. Due to "),
    text(14, 17, "the sizes of these files this may take up to two"),
    text(15, 17, "minutes to complete. The program is Checking and"),
    text(16, 17, "cross checking Entries. At this point the New Data"),
    text(17, 17, "File you created will be Deleted. It is Important"),
    text(18, 17, "that you are         with your Data Entry. "),
    white(18, 30, "CAREFUL"),
};

// Lines are not wrapped here, so text is split into rows by hand. Row 12 shows how wide one gets:
// its 51 characters run from column 17 to 67, and more words belong on another row.
constexpr ScreenText kViewPage[] = {
    title(5, 27, " Help - View Files Command  "),
    text(8, 17, "  After you have SEARCHED for something, a file"),
    text(9, 17, "is created, named INFOZK##.DAT. This file contains"),
    text(10, 17, "the SEARCH results. Menu Choice #3 lists the file"),
    text(11, 17, "Names, What was Searched for and How many Entries "),
    text(12, 17, "were found. Any of these may be Viewed by selecting"),
    text(13, 17, "the number from the left column. There are 8 Files"),
    text(14, 17, "  The NINTH choice, is the TEMPZK.DAT File. IF "),
    text(15, 17, "you have entered New Index Data and want to check"),
    text(16, 17, "for errors, you can view the file and re-read    "),
    text(17, 17, "the entries. Note any Errors and proceed to the "),
    text(18, 17, "Edit Function.                            "),
};

// In the order of HelpPage.
constexpr std::array<PageText, kHelpPageCount> kPages{{
    {kDataEntryIntro, 20, "Hit Enter to Continue or (Q) to Quit.."},
    {kDataEntryPage1, 20, "Hit Enter to Continue or (Q) to Quit.."},
    {kDataEntryPage2, 20, "Hit Enter to Continue or (Q) to Quit.."},
    {kDataEntryPage3, 20, "Hit Enter for Help Menu or (Q) to Quit.."},
    {kSearchPage, 20, "Enter for Help Menu or (Q) to Quit.."},
    {kFilesPage, 20, "Enter for Help Menu or (Q) to Quit.."},
    {kPrintPage, 20, " Enter for Help Menu or (Q) to Quit.."},
    {kEditorPage1, 25, "Enter to continue or (Q) to Quit.."},
    {kEditorPage2, 20, "Hit Enter for More Help or (Q) to Quit.."},
    {kEditorPage3, 20, " Hit Enter to Continue or (Q) to Quit.."},
    {kEditorPage4, 20, "Hit Enter for Help Menu or (Q) to Quit.."},
    {kCombinePage1, 20, " Enter for More Help or (Q) to Quit.."},
    {kCombinePage2, 20, "Enter for Help Menu or (Q) to Quit.."},
    {kViewPage, 20, "Enter for More Help or (Q) to Quit.."},
}};

}  // namespace

// The reference is to a constant table that lives as long as the program, so helpPage may hold it
// while it waits for keys.
const PageText& pageText(HelpPage page) {
  // The index is not checked, so the page must be a real HelpPage value below kHelpPageCount. The
  // value 1, DataEntry1, gives the second entry, kDataEntryPage1. kPageRules is indexed by the
  // same number, so a new page needs the same place in the enum and in both tables; an entry
  // missing at the end of kPages would compile and leave an empty page.
  return kPages[static_cast<size_t>(page)];
}

// Draw these before helpMenuKeyLetters(): the body lines have blanks where the letters go and
// would wipe them out.
std::span<const ScreenText> helpMenuTexts() {
  return kMenuTexts;
}

// The span owns nothing; it refers to the constant array and stays valid for the whole run, as the
// one from helpMenuTexts() does.
std::span<const ScreenText> helpMenuKeyLetters() {
  return kMenuKeyLetters;
}

}  // namespace zeph::help

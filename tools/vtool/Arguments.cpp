// The one check every command's arguments pass before the command runs: the
// command's usage line is its grammar, so an option or a word the usage does
// not name is refused instead of being silently ignored.
//
// What the usage line says, as read here (text after two spaces is prose):
//   --name VALUE...  an option; at the top level it takes one value (or none
//                    when a bracket, a bar or another option follows), inside
//                    a bracket every value up to the bracket's end, and a
//                    value ending in "..." (not a comma list) takes all the
//                    words up to the next option
//   WORD             a word in capitals (or with one) stands for any word
//   word, a|b        a word, or one of them, as written
//   [ ... ]          optional, ( ... ) a group, either followed by "..." for
//                    one or more, and " | " between alternatives
// Options may come anywhere; the other words in the order written. Missing
// words are left to the command, which says what it lacks.
#include "tools/vtool/Arguments.h"

#include <map>
#include <set>
#include <vector>

namespace vtool
{
namespace
{
struct Item;
using Sequence = std::vector<Item>;

struct Item
{
    enum Kind { literal, placeholder, group } kind = placeholder;
    juce::StringArray choices;
    std::vector<Sequence> alternatives;
    bool optional = false, repeated = false;
};

struct Token
{
    enum Kind { word, open, close, bar } kind = word;
    juce::String text;
    bool square = false, repeated = false;
};

int count (const juce::String& text, juce::juce_wchar c)
{
    int n = 0;
    for (auto ch : text)
        n += ch == c ? 1 : 0;
    return n;
}

bool isVariadic (const juce::String& word)
{
    return word.endsWith ("...") && word != "..." && ! word.containsChar (',');
}

// Brackets that open a word, and those that close it without having been
// opened in it, belong to the grammar; DX,DY[,ctrl|shift] keeps its own.
std::vector<Token> tokenize (const juce::String& grammar)
{
    std::vector<Token> tokens;
    for (auto word : juce::StringArray::fromTokens (grammar, " ", {}))
    {
        if (word.isEmpty())
            continue;
        if (word == "|")
        {
            tokens.push_back ({ Token::bar, word });
            continue;
        }
        while (word.startsWithChar ('[') || word.startsWithChar ('('))
        {
            tokens.push_back ({ Token::open, juce::String::charToString (word[0]), word[0] == '[' });
            word = word.substring (1);
        }
        std::vector<Token> closers;
        for (;;)
        {
            bool repeated = false;
            auto core = word;
            if (core.endsWith ("...") && core.length() > 3
                && (core[core.length() - 4] == ']' || core[core.length() - 4] == ')'))
            {
                core = core.dropLastCharacters (3);
                repeated = true;
            }
            const auto last = core.getLastCharacter();
            if (last != ']' && last != ')')
                break;
            const auto opener = last == ']' ? '[' : '(';
            if (count (core, last) <= count (core, opener))
                break;
            closers.insert (closers.begin(), { Token::close, juce::String::charToString (last), last == ']', repeated });
            word = core.dropLastCharacters (1);
        }
        if (word.isNotEmpty())
            tokens.push_back ({ Token::word, word });
        tokens.insert (tokens.end(), closers.begin(), closers.end());
    }
    return tokens;
}

struct Grammar
{
    std::map<juce::String, int> options; // the values each takes, -1 for all up to the next option
    std::vector<Sequence> alternatives;

    explicit Grammar (const juce::String& usage)
    {
        const auto tokens = tokenize (usage.upToFirstOccurrenceOf ("  ", false, false));
        size_t at = 0;
        alternatives = parseAlternatives (tokens, at, 0);
    }

    void noteOption (const juce::String& name, int values)
    {
        auto [it, added] = options.emplace (name, values);
        if (! added && it->second >= 0 && (values < 0 || values > it->second))
            it->second = values;
    }

    std::vector<Sequence> parseAlternatives (const std::vector<Token>& tokens, size_t& at, int depth)
    {
        std::vector<Sequence> result (1);
        while (at < tokens.size())
        {
            const auto& token = tokens[at];
            if (token.kind == Token::close)
                return result;
            ++at;
            if (token.kind == Token::bar)
            {
                result.emplace_back();
                continue;
            }
            if (token.kind == Token::open)
            {
                Item item;
                item.kind = Item::group;
                item.optional = token.square;
                item.alternatives = parseAlternatives (tokens, at, depth + 1);
                if (at < tokens.size())
                    item.repeated = tokens[at++].repeated;
                result.back().push_back (std::move (item));
                continue;
            }
            if (token.text.startsWith ("--"))
            {
                int values = 0;
                while (at < tokens.size() && tokens[at].kind == Token::word && ! tokens[at].text.startsWith ("--")
                       && (depth > 0 || values == 0))
                {
                    if (isVariadic (tokens[at].text))
                        values = -1;
                    else if (values >= 0)
                        ++values;
                    ++at;
                }
                noteOption (token.text, values);
                continue;
            }
            Item item;
            auto text = token.text;
            if (isVariadic (text))
            {
                item.repeated = true;
                text = text.dropLastCharacters (3);
            }
            if (text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
                item.kind = Item::placeholder;
            else
            {
                item.kind = Item::literal;
                item.choices = juce::StringArray::fromTokens (text, "|", {});
            }
            result.back().push_back (std::move (item));
        }
        return result;
    }
};

// Where in `words` a match can end; a match that has used every word is
// complete whatever the grammar still wanted.
struct Matcher
{
    const juce::StringArray& words;
    int furthest = 0;

    std::set<int> sequence (const Sequence& items, size_t k, int at)
    {
        furthest = std::max (furthest, at);
        if (at >= words.size() || k == items.size())
            return { at };
        std::set<int> ends;
        for (const auto next : item (items[k], at))
            for (const auto end : sequence (items, k + 1, next))
                ends.insert (end);
        return ends;
    }

    std::set<int> once (const Item& it, int at)
    {
        if (at >= words.size())
            return { at };
        if (it.kind == Item::placeholder)
            return { at + 1 };
        if (it.kind == Item::literal)
            return it.choices.contains (words[at]) ? std::set<int> { at + 1 } : std::set<int> {};
        std::set<int> ends;
        for (const auto& alternative : it.alternatives)
            for (const auto end : sequence (alternative, 0, at))
                ends.insert (end);
        return ends;
    }

    std::set<int> item (const Item& it, int at)
    {
        auto ends = once (it, at);
        if (it.repeated)
        {
            std::vector<int> frontier (ends.begin(), ends.end());
            while (! frontier.empty())
            {
                const auto from = frontier.back();
                frontier.pop_back();
                if (from >= words.size())
                    continue;
                for (const auto end : once (it, from))
                    if (end > from && ends.insert (end).second)
                        frontier.push_back (end);
            }
        }
        if (it.optional)
            ends.insert (at);
        for (const auto end : ends)
            furthest = std::max (furthest, end);
        return ends;
    }
};
} // namespace

bool checkArguments (const juce::String& usage, const juce::StringArray& args, juce::String& problem)
{
    const Grammar grammar (usage);
    juce::StringArray words;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (! arg.startsWith ("--") || arg.length() < 3)
        {
            words.add (arg);
            continue;
        }
        const auto option = grammar.options.find (arg);
        if (option == grammar.options.end())
        {
            problem = "unknown option " + arg;
            return false;
        }
        // A value that is an option is missing, which the command reports.
        for (int taken = 0; (option->second < 0 || taken < option->second) && i + 1 < args.size()
                            && ! args[i + 1].startsWith ("--");
             ++taken)
            ++i;
    }
    if (words.isEmpty())
        return true;

    Matcher matcher { words };
    for (const auto& alternative : grammar.alternatives)
        if (matcher.sequence (alternative, 0, 0).count (words.size()) != 0)
            return true;
    problem = "unexpected \"" + words[std::min (matcher.furthest, words.size() - 1)] + "\"";
    return false;
}
} // namespace vtool

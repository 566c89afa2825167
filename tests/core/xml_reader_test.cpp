#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/xml_reader.h"
#include "support/crafted_names.h"

using namespace kestrova;
using kestrova::xml::Event;

namespace {

// The events of a text, one word each: "<a k=v>" start, "<a/>" empty, "</a>" end, "'t'" text,
// "[c]" CDATA, "END", and "ERROR" where the reader stopped with an error.
std::string events(std::string_view text) {
  xml::PullReader reader(text);
  std::string out;
  for (int guard = 0; guard < 1000; ++guard) {
    if (!out.empty()) out += ' ';
    auto event = reader.next();
    if (!event) return out + "ERROR";
    switch (*event) {
      case Event::StartTag:
      case Event::EmptyTag:
        out.append("<").append(reader.name());
        for (const auto& a : reader.attributes()) out.append(" ").append(a.name).append("=").append(a.raw_value);
        out += *event == Event::EmptyTag ? "/>" : ">";
        break;
      case Event::EndTag: out.append("</").append(reader.name()).append(">"); break;
      case Event::Text: out.append("'").append(reader.text()).append("'"); break;
      case Event::CData: out.append("[").append(reader.text()).append("]"); break;
      case Event::End: return out + "END";
    }
  }
  return out + "...";
}

}  // namespace

TEST(XmlReader, EventsOfATable) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "END"},
      {"<a/>", "<a/> END"},
      {"<a></a>", "<a> </a> END"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b x=\"1\"/>\n</a>\n", "<a> <b x=1/> </a> END"},
      {"\xEF\xBB\xBF<a/>", "<a/> END"},
      // Text is trimmed; white space alone is no event; entities stay as written.
      {"<a>  hello &amp; bye \n</a>", "<a> 'hello &amp; bye' </a> END"},
      {"<a> <![CDATA[ <raw> ]]> </a>", "<a> [ <raw> ] </a> END"},
      // Comments are passed over unchecked, and so are a document type and instructions.
      {"<!-- a -- b --><a><!-- <x> --></a>", "<a> </a> END"},
      {"<!DOCTYPE a [ <!ENTITY e \"x>\"> ]><?pi data?><a/>", "<a/> END"},
      // Names are whole and case-sensitive, prefixes included.
      {"<p:Video></p:Video>", "<p:Video> </p:Video> END"},
      {"<Video></video>", "<Video> ERROR"},
      {"<a><b></a>", "<a> <b> ERROR"},
      {"</a>", "ERROR"},
      {"<a>", "<a> ERROR"},
      {"<a><b x=\"1", "<a> ERROR"},
      {"<a x=\"1\"", "ERROR"},
      {"<!-- open", "ERROR"},
      {"< a/>", "ERROR"},
      {"<a <b/>", "ERROR"},
      {"<a/><b/>", "<a/> <b/> END"},
      // A ">" inside a quoted value does not end the tag.
      {"<a t=\"x>y\" u='v'/>", "<a t=x>y u=v/> END"},
      {"<a\n\tt = \"1\"\n/>", "<a t=1/> END"},
      {"<a x=\"1\"y=\"2\"/>", "<a x=1 y=2/> END"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(events(text), expected) << text;
}

TEST(XmlReader, MalformedAndRepeatedAttributesAreSkipped) {
  const std::pair<const char*, const char*> cases[] = {
      {"<a x=\"1\" x=\"2\" y=\"3\"/>", "<a x=1 y=3/> END"},
      {"<a alone x=\"1\"/>", "<a x=1/> END"},
      {"<a x=1 y=\"2\"/>", "<a y=2/> END"},
      {"<a =\"1\" y=\"2\"/>", "<a y=2/> END"},
      {"<a x=\"1\" y=/>", "<a x=1/> END"},
      {"<a X=\"1\" x=\"2\"/>", "<a X=1 x=2/> END"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(events(text), expected) << text;
}

TEST(XmlReader, RepeatsAreSkippedInTagsOfAnySize) {
  // Past the first few attributes the reader sorts the names once: the same first-one-wins
  // reading, whether a repeat comes early, late, or names one of the first few.
  for (int count : {3, 15, 16, 17, 40, 100000}) {
    std::string tag = "<Video";
    std::string expected = "<Video";
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      tag += " a" + n + "=\"" + n + "\"";
      expected += " a" + n + "=" + n;
      if (i % 7 == 6) tag += " a" + std::to_string(i / 2) + "=\"again\"";  // a repeat of an earlier one
    }
    tag += " a0=\"last\" a" + std::to_string(count - 1) + "=\"last\"/><b x=\"1\" x=\"2\"/>";
    EXPECT_EQ(events(tag), expected + "/> <b x=1/> END") << count;
  }
}

// Names a hostile server chose so that an unseeded hash piles them into one corner of a table,
// and names alike in their first eight bytes or more: each is read once, in document order, and
// every repeat is still skipped, wherever it stands.
TEST(XmlReader, CraftedNamesAreReadAndTheirRepeatsSkipped) {
  std::vector<std::string> crafted = kestrova::testing::names_crowding_one_corner(3000);
  const std::vector<std::string> alike = {"longprefix", "longprefiy", "longprefi", "longprefix0", "longprefix\xFF",
                                          "\xFFlongprefix", "l", "lo", "longpref", "longprefix\x01"};
  crafted.insert(crafted.begin() + 1500, alike.begin(), alike.end());
  std::string tag = "<Video";
  std::string expected = "<Video";
  for (std::size_t i = 0; i < crafted.size(); ++i) {
    tag += " " + crafted[i] + "=\"" + std::to_string(i) + "\"";
    expected += " " + crafted[i] + "=" + std::to_string(i);
    if (i % 5 == 4) tag += " " + crafted[i / 3] + "=\"again\"";  // a repeat of an earlier one
  }
  // The third copy of a name and every one after it are repeats as much as the second.
  for (const char* value : {"second", "third", "fourth"}) {
    for (const std::string& name : alike) tag += " " + name + "=\"" + value + "\"";
  }
  tag += " " + crafted.front() + "=\"last\" " + crafted.back() + "=\"last\"/>";
  EXPECT_EQ(events(tag), expected + "/> END");
}

TEST(XmlReader, AfterAnErrorEveryCallAnswersTheSame) {
  xml::PullReader reader("<a></b><c/>");
  ASSERT_EQ(reader.next().value(), Event::StartTag);
  auto first = reader.next();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "XML error at byte 3: end tag </b> does not close <a>");
  EXPECT_EQ(reader.next().error(), first.error());
}

TEST(XmlReader, DecodesTheFiveEntitiesAndCharacterReferences) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&#65;&#x42;&#x63;", "ABc"},
      {"line&#xD;&#xA;next", "line\r\nnext"},
      {"&#233;&#x1F600;", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"&amp;amp;", "&amp;"},
      {"&nbsp;", nullptr},
      {"a & b", nullptr},
      {"&amp", nullptr},
      {"&#;", nullptr},
      {"&#x;", nullptr},
      {"&#0;", nullptr},
      {"&#xD800;", nullptr},
      {"&#x110000;", nullptr},
      {"&#12a;", nullptr},
      {"&#-1;", nullptr},
      {"&;", nullptr},
  };
  for (const auto& [raw, decoded] : cases) {
    auto got = xml::decode_entities(raw);
    if (decoded) EXPECT_EQ(got.value_or("(none)"), decoded) << raw;
    else EXPECT_FALSE(got) << raw << " gave " << *got;
  }
}

TEST(XmlReader, AttributeLookupDecodesAndFallsBackToEmpty) {
  xml::PullReader reader("<Video title=\"A &amp; B\" bad=\"&bogus;\" Title=\"other\"/>");
  ASSERT_EQ(reader.next().value(), Event::EmptyTag);
  EXPECT_EQ(reader.attribute("title").value(), "A & B");
  EXPECT_EQ(reader.raw_attribute("title").value(), "A &amp; B");
  EXPECT_EQ(reader.attribute("bad").value(), "");
  EXPECT_EQ(reader.attribute("Title").value(), "other");
  EXPECT_FALSE(reader.attribute("year"));
}

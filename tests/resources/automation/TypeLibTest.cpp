// The automation type library as the program embeds it (TYPELIB 1): a walker
// dumps its identifiers, interfaces, members, parameters and help texts and
// the dump is compared with a table written by hand from the contract.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

namespace {

// A null or empty input gives an empty string, so callers can pass a BSTR that a COM call left
// null. The length of -1 makes Windows count the terminator too: for "AB" n is 3, and the final
// resize to n - 1 removes the NUL, which would otherwise sit inside the string and spoil
// comparisons.
std::string Utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
}

// The registry form with braces and dashes has 38 characters, 39 with the NUL, so the buffer of 40
// holds it.
std::string GuidText(const GUID& guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return Utf8(text);
}

// A null module means the running executable, so the library under test is the one linked into
// this test program.
std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

struct Doc {
  std::string name, help;
};

// MEMBERID_NIL asks for the texts of the type itself, another id for those of a member. The two
// BSTRs belong to the caller and are freed once Utf8 has copied them; a text that is not there
// stays null, which both Utf8 and SysFreeString accept.
Doc Documentation(ITypeInfo* info, MEMBERID id) {
  BSTR name = nullptr, help = nullptr;
  info->GetDocumentation(id, &name, &help, nullptr, nullptr);
  Doc d{Utf8(name), Utf8(help)};
  SysFreeString(name);
  SysFreeString(help);
  return d;
}

// Spells a type as the table does. Pointers recurse, so a VT_PTR to a VT_BSTR becomes "BSTR*". A
// type without a case appears by its number, VT_BOOL as "vt11", and so shows up as a difference in
// the comparison. The info passed in must be the one the description came from, because hreftype
// has a meaning only there.
std::string TypeText(ITypeInfo* info, const TYPEDESC& t) {
  switch (t.vt) {
    case VT_I4:
      return "long";
    case VT_I2:
      return "short";
    case VT_R4:
      return "float";
    case VT_DATE:
      return "DATE";
    case VT_BSTR:
      return "BSTR";
    case VT_HRESULT:
      return "HRESULT";
    case VT_VOID:
      return "void";
    case VT_PTR:
      return TypeText(info, *t.lptdesc) + "*";
    case VT_USERDEFINED: {
      ITypeInfo* ref = nullptr;
      if (FAILED(info->GetRefTypeInfo(t.hreftype, &ref))) return "?";
      std::string name = Documentation(ref, MEMBERID_NIL).name;
      ref->Release();
      return name;
    }
    default:
      return "vt" + std::to_string(t.vt);
  }
}

// One line per member in vtable order; every member must be a stdcall
// method returning HRESULT in the slot after the IDispatch ones.
void DumpMembers(ITypeInfo* info, bool vtable, std::ostringstream& out, std::vector<std::string>& faults) {
  TYPEATTR* attr = nullptr;
  info->GetTypeAttr(&attr);
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f))) {
      faults.push_back("member " + std::to_string(i) + " unreadable");
      continue;
    }
    // Slot 0 receives the member's own name and the slots after it the parameter names, so 16
    // slots serve up to 15 named parameters. Parameter p is therefore found at names[p + 1].
    BSTR names[16] = {};
    UINT count = 0;
    info->GetNames(f->memid, names, 16, &count);
    const char* kind = f->invkind == INVOKE_PROPERTYGET   ? "get"
                       : f->invkind == INVOKE_PROPERTYPUT ? "put"
                                                          : "method";
    out << "  " << f->memid << ' ' << kind << ' ' << Utf8(names[0]) << '(';
    for (SHORT p = 0; p < f->cParams; ++p) {
      // The flags are joined with commas in a fixed order, whatever their bit values: an output
      // that is also the return value reads "out,retval".
      const ELEMDESC& e = f->lprgelemdescParam[p];
      USHORT flags = e.paramdesc.wParamFlags;
      std::string flagText;
      if (flags & PARAMFLAG_FIN) flagText += "in";
      if (flags & PARAMFLAG_FOUT) flagText += std::string(flagText.empty() ? "" : ",") + "out";
      if (flags & PARAMFLAG_FRETVAL) flagText += std::string(flagText.empty() ? "" : ",") + "retval";
      // A put's value and unnamed parameters have no name in the library.
      std::string name = (f->invkind != INVOKE_PROPERTYPUT && UINT(p + 1) < count) ? Utf8(names[p + 1]) : "";
      out << (p ? "; " : "") << TypeText(info, e.tdesc) << ' ' << name << " [" << flagText << ']';
    }
    out << ')';
    // The help text is found by member id, which a getter and its setter
    // share; setters' texts are checked in the library's bytes instead.
    if (f->invkind != INVOKE_PROPERTYPUT) out << " \"" << Documentation(info, f->memid).help << '"';
    out << '\n';
    const std::string where = Utf8(names[0]) + " " + kind;
    // Slots and calling convention are checked just for a vtable interface; a plain dispatch
    // interface is called by member id and passes false.
    if (vtable) {
      if (f->funckind != FUNC_PUREVIRTUAL || f->callconv != CC_STDCALL)
        faults.push_back(where + ": not a stdcall virtual");
      if (f->elemdescFunc.tdesc.vt != VT_HRESULT) faults.push_back(where + ": returns no HRESULT");
      // IUnknown takes three slots and IDispatch four, so member i belongs in slot 7 + i. The
      // offset is in bytes: member 0 is at 56 in a 64-bit build and at 28 in a 32-bit one. An
      // inserted or reordered member moves those behind it and breaks clients bound to the vtable.
      if (f->oVft != SHORT((7 + i) * sizeof(void*)))
        faults.push_back(where + ": slot " + std::to_string(f->oVft));
    }
    // GetNames hands over ownership of the strings it counted, while the description goes back to
    // the type info that lent it.
    for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
    info->ReleaseFuncDesc(f);
  }
  info->ReleaseTypeAttr(attr);
}

// The text is compared with the table as a whole. Properties the table does not show are collected
// as faults, so one run reports them together instead of stopping at the first.
struct Walk {
  std::string text;
  std::vector<std::string> faults;
};

Walk WalkLibrary(ITypeLib* lib) {
  Walk walk;
  std::ostringstream head;
  TLIBATTR* la = nullptr;
  lib->GetLibAttr(&la);
  BSTR name = nullptr, help = nullptr, helpFile = nullptr;
  DWORD context = 0;
  // The index -1 asks for the texts of the library itself and not of one of its types.
  lib->GetDocumentation(-1, &name, &help, &context, &helpFile);
  char lcid[16];
  snprintf(lcid, sizeof lcid, "0x%04lX", static_cast<unsigned long>(la->lcid));
  head << "library " << Utf8(name) << ' ' << GuidText(la->guid) << ' ' << la->wMajorVerNum << '.'
       << la->wMinorVerNum << " lcid=" << lcid << " \"" << Utf8(help) << "\"\n";
  // The system kind must fit the pointer size of this build, so a library compiled for the other
  // bitness is reported.
  const SYSKIND expected = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  if (la->syskind != expected) walk.faults.push_back("system kind " + std::to_string(la->syskind));
  if (helpFile && *helpFile) walk.faults.push_back("library names a help file");
  SysFreeString(name);
  SysFreeString(help);
  SysFreeString(helpFile);
  lib->ReleaseTLibAttr(la);

  // Keying by the whole block makes the dump independent of the order in which the library stores
  // its types; the table has to list its blocks in this same byte order, coclasses before
  // interfaces.
  std::map<std::string, std::string> blocks;  // sorted by their first line
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    lib->GetTypeInfo(i, &info);
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    Doc doc = Documentation(info, MEMBERID_NIL);
    std::ostringstream out;
    if (attr->typekind == TKIND_COCLASS) {
      out << "coclass " << doc.name << ' ' << GuidText(attr->guid) << " \"" << doc.help << '"';
      for (UINT k = 0; k < attr->cImplTypes; ++k) {
        HREFTYPE ref;
        INT flags = 0;
        ITypeInfo* impl = nullptr;
        info->GetRefTypeOfImplType(k, &ref);
        info->GetImplTypeFlags(k, &flags);
        info->GetRefTypeInfo(ref, &impl);
        const std::string implName = Documentation(impl, MEMBERID_NIL).name;
        impl->Release();
        // The flags are compared for equality, not tested bit by bit, so an extra flag such as
        // restricted falls to the last branch and is printed with its number.
        if (flags == IMPLTYPEFLAG_FDEFAULT)
          out << " default=" << implName;
        else if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
          out << " source=" << implName;
        else
          out << " impl=" << implName << "/" << flags;
      }
      out << '\n';
    } else if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) {
      // A dual interface shows as its dispatch half, which leads to the
      // vtable half; both carry the dual flag.
      const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
      const bool isDual = (attr->wTypeFlags & TYPEFLAG_FDUAL) != 0;
      out << "interface " << doc.name << ' ' << GuidText(attr->guid) << " \"" << doc.help << '"';
      if (isDual) {
        out << " dual\n";
        // Whichever branch runs, vtable ends up holding one reference of its own: GetRefTypeInfo
        // supplies it, or AddRef does when vtable is info itself. The Release after the dump
        // relies on this; without it the type info would be released once too often.
        ITypeInfo* vtable = info;
        HREFTYPE ref;
        if (attr->typekind == TKIND_DISPATCH) {
          // Index -1 is the special request for the vtable half of a dual dispatch interface. If
          // it fails, the fault is noted and the walk goes on with the dispatch half, so the rest
          // is still dumped.
          if (FAILED(info->GetRefTypeOfImplType(-1, &ref)) || FAILED(info->GetRefTypeInfo(ref, &vtable))) {
            walk.faults.push_back(doc.name + ": no vtable half");
            vtable = info;
          }
          if (vtable == info) vtable->AddRef();
        } else {
          vtable->AddRef();
        }
        TYPEATTR* vattr = nullptr;
        vtable->GetTypeAttr(&vattr);
        if ((vattr->wTypeFlags & dual) != dual || vattr->typekind != TKIND_INTERFACE)
          walk.faults.push_back(doc.name + ": flags " + std::to_string(vattr->wTypeFlags));
        vtable->ReleaseTypeAttr(vattr);
        ITypeInfo* base = nullptr;
        // Implemented type 0 of an interface is its base. The slot arithmetic in DumpMembers holds
        // only when that is IDispatch.
        vtable->GetRefTypeOfImplType(0, &ref);
        if (FAILED(vtable->GetRefTypeInfo(ref, &base))) base = nullptr;
        const std::string baseName = base ? Documentation(base, MEMBERID_NIL).name : "none";
        if (baseName != "IDispatch") walk.faults.push_back(doc.name + ": base " + baseName);
        if (base) base->Release();
        DumpMembers(vtable, true, out, walk.faults);
        vtable->Release();
      } else if (attr->typekind == TKIND_DISPATCH) {
        out << " dispatch\n";
        DumpMembers(info, false, out, walk.faults);
      } else {
        // An interface that is neither dual nor dispatch shows its flags but not its members.
        out << " flags=" << attr->wTypeFlags << '\n';
      }
    } else {
      out << "other " << doc.name << '\n';
    }
    blocks[out.str()] = out.str();
    info->ReleaseTypeAttr(attr);
    info->Release();
  }
  walk.text = head.str();
  for (const auto& [key, block] : blocks) walk.text += block;
  return walk;
}

// Binary mode keeps each byte, so the table needs bare LF line ends: a CR would stay in the line
// and break the comparison. A file that cannot be opened gives an empty string, and the comparison
// then fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The table with the setters' help texts taken out (see DumpMembers), and
// those texts apart.
std::string Expected(std::vector<std::string>& putHelps) {
  std::istringstream in(ReadFile(z4test::SourcePath("tests/resources/automation/Z4Logs.typelib.txt")));
  std::string line, text;
  while (std::getline(in, line)) {
    // Blank lines may separate blocks in the table; the dump has none.
    if (line.empty()) continue;
    if (line.find(" put ") != std::string::npos) {
      // The help text starts three characters after the closing parenthesis and ends before the
      // last quote. For x) "ab" the size is 7 and cut is 1, so two characters from index 4 are
      // taken, "ab", and the line keeps x) as DumpMembers writes it for a setter.
      size_t cut = line.find(") \"");
      putHelps.push_back(line.substr(cut + 3, line.size() - cut - 4));
      line = line.substr(0, cut + 1);
    }
    text += line + "\n";
  }
  return text;
}

// Goes through UTF-16, as Windows has no direct conversion between two code pages. Both counts
// include the NUL, and the last one is removed so that the result can be searched for inside the
// resource, where no NUL need follow.
std::string ToAnsi1252(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
  int m = WideCharToMultiByte(1252, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(m), '\0');
  WideCharToMultiByte(1252, 0, w.c_str(), -1, out.data(), m, nullptr, nullptr);
  out.resize(size_t(m - 1));
  return out;
}

// The explicit size matters, since the library is binary and contains zero bytes. A missing
// resource gives an empty string, in which no text is found. The locked memory belongs to the
// module and needs no release.
std::string ResourceBytes() {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), L"TYPELIB");
  if (!res) return {};
  HGLOBAL data = LoadResource(nullptr, res);
  return std::string(static_cast<const char*>(LockResource(data)), SizeofResource(nullptr, res));
}

// REGKIND_NONE loads the library without writing to the registry. TearDown also runs when SetUp
// has failed, hence the null check.
class TypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(LoadTypeLibEx(OwnPath().c_str(), REGKIND_NONE, &m_lib)); }
  void TearDown() override {
    if (m_lib) m_lib->Release();
  }
  ITypeLib* m_lib = nullptr;
};

TEST_F(TypeLibTest, MatchesTheTableOfIdentifiersMembersAndHelpTexts) {
  std::vector<std::string> putHelps;
  const std::string expected = Expected(putHelps);
  Walk walk = WalkLibrary(m_lib);
  EXPECT_EQ(walk.text, expected);
  EXPECT_TRUE(walk.faults.empty()) << ::testing::PrintToString(walk.faults);
  // Without this count, a table whose setters were not recognised would leave the loop below with
  // nothing to check.
  ASSERT_EQ(putHelps.size(), 3u) << ::testing::PrintToString(putHelps);
  const std::string bytes = ResourceBytes();
  for (const std::string& help : putHelps) EXPECT_NE(bytes.find(ToAnsi1252(help)), std::string::npos) << help;
}

TEST_F(TypeLibTest, DegreeSignIsTheSingleByteB0) {
  const std::string bytes = ResourceBytes();
  EXPECT_NE(bytes.find("Rotation angle [\xB0]"), std::string::npos);
  // C2 B0 is the degree sign in UTF-8; finding it would mean that the source text was embedded
  // without conversion to code page 1252.
  EXPECT_EQ(bytes.find("\xC2\xB0"), std::string::npos);
  ITypeInfo* info = nullptr;
  ASSERT_HRESULT_SUCCEEDED(m_lib->GetTypeInfoOfGuid(
      GUID{0x2C2B1C76, 0x2546, 0x43CC, {0xA5, 0xBB, 0x9F, 0x00, 0x17, 0x2C, 0xC6, 0x20}}, &info));
  MEMBERID id = 0;
  // GetIDsOfNames takes pointers to writable strings, so the name is an array and not a literal.
  OLECHAR name[] = L"RotationAngle";
  LPOLESTR names[] = {name};
  ASSERT_HRESULT_SUCCEEDED(info->GetIDsOfNames(names, 1, &id));
  EXPECT_EQ(id, 20);
  BSTR help = nullptr;
  info->GetDocumentation(id, nullptr, &help, nullptr, nullptr);
  // The loader must turn the byte B0 back into U+00B0, which is what a client displays.
  EXPECT_STREQ(help, L"Rotation angle [\x00B0]");
  SysFreeString(help);
  info->Release();
}

}  // namespace

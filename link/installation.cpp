// What the host learns of us when the link opens (the nineteen functions,
// their patterns and usage texts), and the dispatch of each call by number.
#include <cstring>

#include "lien.h"

namespace {

// A usage text goes out in pieces of this many characters.
constexpr long TAILLE_MORCEAU = 32;

bool sans_erreur(MLINK lien) { return MLError(lien) == 0; }

// How many arguments the list starting at debut names, up to its closing
// character: none when only blanks lie between, otherwise one more than its
// commas. "{a,b}" and "[a_List,b_Integer]" both name two.
consteval int32_t compter_arguments(const char* debut, char fermant) {
  int32_t virgules = 0;
  bool vide = true;
  for (const char* c = debut; *c != fermant; ++c) {
    if (*c == '\0') throw "liste sans fin";
    if (*c == ',') ++virgules;
    if (*c != ' ') vide = false;
  }
  return vide ? 0 : virgules + 1;
}

// texte starts with debut (up to fin, or to its terminator when fin is null).
consteval bool commence_par(const char* texte, const char* debut, const char* fin = nullptr) {
  for (; debut != fin && *debut != '\0'; ++debut, ++texte)
    if (*texte != *debut) return false;
  return true;
}

// One row, checked while the program is compiled: the count the dispatcher
// checks is the template's, the pattern names as many arguments, and a usage
// text is the assignment of this pattern's head.
consteval fonction_externe fonction(const char* motif, const char* gabarit, const char* usage,
                                    lecteur_t lecteur, const char* nom) {
  const char* crochet = motif;
  while (*crochet != '[')
    if (*crochet++ == '\0') throw "motif sans crochet";
  if (*gabarit != '{') throw "gabarit sans accolade";
  const int32_t nb_arguments = compter_arguments(gabarit + 1, '}');
  if (compter_arguments(crochet + 1, ']') != nb_arguments) throw "motif et gabarit en desaccord";
  if (usage != nullptr && *usage != '\0' &&
      !(commence_par(usage, motif, crochet) &&
        commence_par(usage + (crochet - motif), "::usage = \"")))
    throw "usage d'une autre fonction";
  return {motif, gabarit, usage, lecteur, nom, nb_arguments};
}

}  // namespace

// Name::usage = "text", for the host to evaluate.
#define USAGE(nom, texte) nom "::usage = \"" texte "\""

// In function number order, which is the order of the installation. CanEntrees
// and CanTemps send no usage text; CanPaquet sends an empty one.
const fonction_externe table_fonctions[NB_FONCTIONS] = {
    fonction("iCanOuvrir[nom_String]", "{ nom}",
             USAGE("iCanOuvrir", "iCanOuvrir['SysamSP5'] ou CanOuvrir['SysamPCI']"),
             lire_can_ouvrir, "can_ouvrir"),
    fonction("iCanFermer[]", "{}", USAGE("iCanFermer", "iCanFermer[]"), lire_can_fermer,
             "can_fermer"),
    fonction("iCanConfigEntrees[a_List,b_List,c_List]", "{a,b,c}",
             USAGE("iCanConfigEntrees",
                   "iCanConfigEntrees[listeVoies,listeMaxTensions,listeVoiesDifferentielles]"),
             lire_can_config_entrees, "can_config_entrees"),
    fonction(
        "iCanConfigTrigger[a_Integer,b_Integer,c_Real,d_Integer,e_Integer,f_Integer,g_Integer]",
        "{a,b,c,d,e,f,g}",
        USAGE("iCanConfigTrigger",
              "iCanConfigTrigger[externe,voie,seuil,montant,pretrigger,"
              "pretriggerSouple,hysteresis]"),
        lire_can_config_trigger, "can_config_trigger"),
    fonction("iCanConfigEchantillon[a_Real,b_Integer]", "{a,b}",
             USAGE("iCanConfigEchantillon", "iCanConfigEchantillon[temps,nbpoints]"),
             lire_can_config_echantillon, "can_config_echantillon"),
    fonction("iCanAcquerir[]", "{}", USAGE("iCanAcquerir", "iCanAcquerir[]"), lire_can_acquerir,
             "can_acquerir"),
    fonction("iCanLancer[]", "{}", USAGE("iCanLancer", "iCanLancer[]"), lire_can_lancer,
             "can_lancer"),
    fonction("iCanAcquerirAvecSorties[valeurs1_List,valeurs2_List]", "{valeurs1,valeurs2}",
             USAGE("iCanAcquerirAvecSorties", "iCanAcquerirAvecSorties[valeursS1,valeursS2]"),
             lire_can_acquerir_avec_sorties, "can_acquerir_avec_sorties"),
    fonction("iCanLancerAvecSorties[valeurs1_List,valeurs2_List]", "{valeurs1,valeurs2}",
             USAGE("iCanLancerAvecSorties", "iCanLancerAvecSorties[valeursS1,valeursS2]"),
             lire_can_lancer_avec_sorties, "can_lancer_avec_sorties"),
    fonction("CanEntrees[]", "{}", nullptr, lire_can_entrees, "can_entrees"),
    fonction("CanTemps[]", "{}", nullptr, lire_can_temps, "can_temps"),
    fonction("CanPaquet[p_Integer]", "{p}", "", lire_can_paquet, "can_paquet"),
    fonction("iCanConfigSortie[a_Integer,b_Real,c_List,d_Integer]", "{a,b,c,d}",
             USAGE("iCanConfigSortie", "iCanConfigSortie[nsortie,te,listeValeurs,repetition]"),
             lire_can_config_sortie, "can_config_sortie"),
    fonction("iCanDeclencherSorties[a_Integer,b_Integer]", "{a,b}",
             USAGE("iCanDeclencherSorties", "iCanDeclencherSorties[s1,s2]"),
             lire_can_declencher_sorties, "can_declencher_sorties"),
    fonction("iCanStopperSorties[a_Integer,b_Integer]", "{a,b}",
             USAGE("iCanStopperSorties", "iCanStopperSorties[s1,s2]"), lire_can_stopper_sorties,
             "can_stopper_sorties"),
    fonction("iCanActiverLecture[a_List,b_Integer]", "{a,b}",
             USAGE("iCanActiverLecture", "iCanActiverLecture[listeVoies,latch]"),
             lire_can_activer_lecture, "can_activer_lecture"),
    fonction("iCanLire[]", "{}", USAGE("iCanLire", "iCanLire[]"), lire_can_lire, "can_lire"),
    fonction("iCanDesactiverLecture[]", "{}",
             USAGE("iCanDesactiverLecture", "iCanDesactiverLecture[]"), lire_can_desactiver_lecture,
             "can_desactiver_lecture"),
    fonction("iCanEcrire[a_Integer,b_Real,c_Integer,d_Real]", "{a,b,c,d}",
             USAGE("iCanEcrire", "iCanEcrire[s1,tension1,s2,tension2]"), lire_can_ecrire,
             "can_ecrire"),
};

#undef USAGE

int envoyer_usage(MLINK lien, int numero) {
  if (numero < 0 || numero >= NB_FONCTIONS || table_fonctions[numero].usage == nullptr) return 0;
  const char* texte = table_fonctions[numero].usage;
  long restants = static_cast<long>(std::strlen(texte));
  if (MLPutNext(lien, MLTKSTR)) {
    // Each piece says how many characters are still to come; the last, 0.
    do {
      long morceau = restants < TAILLE_MORCEAU ? restants : TAILLE_MORCEAU;
      restants -= morceau;
      if (!MLPut8BitCharacters(lien, restants, reinterpret_cast<const unsigned char*>(texte),
                               morceau))
        break;
      texte += morceau;
    } while (restants > 0);
  }
  return sans_erreur(lien) ? 1 : 0;
}

int installer_definitions(MLINK lien) {
  if (!MLConnect(lien)) return 0;
  for (int numero = 0; numero < NB_FONCTIONS; ++numero) {
    const fonction_externe& f = table_fonctions[numero];
    MLPutFunction(lien, "DefineExternal", 3);
    MLPutString(lien, f.motif);
    MLPutString(lien, f.gabarit);
    MLPutInteger(lien, numero);
    if (!sans_erreur(lien)) return 0;
    if (f.usage != nullptr && !envoyer_usage(lien, numero)) return 0;
  }
  if (!MLPutSymbol(lien, "End")) return 0;
  return MLFlush(lien) ? 1 : 0;
}

int traiter_appel(MLINK lien) {
  int numero = -1;
  long nb_arguments = -1;
  bool servi = MLGetInteger(lien, &numero) && numero >= 0 && numero < NB_FONCTIONS &&
               MLCheckFunction(lien, "List", &nb_arguments) &&
               nb_arguments == table_fonctions[numero].nb_arguments;
  if (servi) {
    lien_courant = lien;
    servi = table_fonctions[numero].lecteur(lien) == 1;
  }
  // A reader that failed wrote nothing: the reply is $Failed.
  if (!servi && (!MLClearError(lien) || !MLPutSymbol(lien, "$Failed"))) return 0;
  if (!MLEndPacket(lien) || !MLNewPacket(lien)) return 0;
  return 1;
}

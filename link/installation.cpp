// What the host learns of us when the link opens (the nineteen functions,
// their patterns and usage texts), and the dispatch of each call by number.
#include <cstring>

#include "lien.h"

const fonction_externe table_fonctions[NB_FONCTIONS] = {
    {1, lire_can_ouvrir, "can_ouvrir"},
    {0, lire_can_fermer, "can_fermer"},
    {3, lire_can_config_entrees, "can_config_entrees"},
    {7, lire_can_config_trigger, "can_config_trigger"},
    {2, lire_can_config_echantillon, "can_config_echantillon"},
    {0, lire_can_acquerir, "can_acquerir"},
    {0, lire_can_lancer, "can_lancer"},
    {2, lire_can_acquerir_avec_sorties, "can_acquerir_avec_sorties"},
    {2, lire_can_lancer_avec_sorties, "can_lancer_avec_sorties"},
    {0, lire_can_entrees, "can_entrees"},
    {0, lire_can_temps, "can_temps"},
    {1, lire_can_paquet, "can_paquet"},
    {4, lire_can_config_sortie, "can_config_sortie"},
    {2, lire_can_declencher_sorties, "can_declencher_sorties"},
    {2, lire_can_stopper_sorties, "can_stopper_sorties"},
    {2, lire_can_activer_lecture, "can_activer_lecture"},
    {0, lire_can_lire, "can_lire"},
    {0, lire_can_desactiver_lecture, "can_desactiver_lecture"},
    {4, lire_can_ecrire, "can_ecrire"},
};

const definition_externe definitions_externes[NB_FONCTIONS] = {
    {"iCanOuvrir[nom_String]", "{ nom}"},
    {"iCanFermer[]", "{}"},
    {"iCanConfigEntrees[a_List,b_List,c_List]", "{a,b,c}"},
    {"iCanConfigTrigger[a_Integer,b_Integer,c_Real,d_Integer,e_Integer,f_Integer,g_Integer]",
     "{a,b,c,d,e,f,g}"},
    {"iCanConfigEchantillon[a_Real,b_Integer]", "{a,b}"},
    {"iCanAcquerir[]", "{}"},
    {"iCanLancer[]", "{}"},
    {"iCanAcquerirAvecSorties[valeurs1_List,valeurs2_List]", "{valeurs1,valeurs2}"},
    {"iCanLancerAvecSorties[valeurs1_List,valeurs2_List]", "{valeurs1,valeurs2}"},
    {"CanEntrees[]", "{}"},
    {"CanTemps[]", "{}"},
    {"CanPaquet[p_Integer]", "{p}"},
    {"iCanConfigSortie[a_Integer,b_Real,c_List,d_Integer]", "{a,b,c,d}"},
    {"iCanDeclencherSorties[a_Integer,b_Integer]", "{a,b}"},
    {"iCanStopperSorties[a_Integer,b_Integer]", "{a,b}"},
    {"iCanActiverLecture[a_List,b_Integer]", "{a,b}"},
    {"iCanLire[]", "{}"},
    {"iCanDesactiverLecture[]", "{}"},
    {"iCanEcrire[a_Integer,b_Real,c_Integer,d_Real]", "{a,b,c,d}"},
};

// Name::usage = "text", for the host to evaluate.
#define USAGE(nom, texte) nom "::usage = \"" texte "\""

const char* const textes_usage[NB_TEXTES_USAGE] = {
    USAGE("iCanOuvrir", "iCanOuvrir['SysamSP5'] ou CanOuvrir['SysamPCI']"),
    USAGE("iCanFermer", "iCanFermer[]"),
    USAGE("iCanConfigEntrees",
          "iCanConfigEntrees[listeVoies,listeMaxTensions,listeVoiesDifferentielles]"),
    USAGE("iCanConfigTrigger",
          "iCanConfigTrigger[externe,voie,seuil,montant,pretrigger,pretriggerSouple,hysteresis]"),
    USAGE("iCanConfigEchantillon", "iCanConfigEchantillon[temps,nbpoints]"),
    USAGE("iCanAcquerir", "iCanAcquerir[]"),
    USAGE("iCanLancer", "iCanLancer[]"),
    USAGE("iCanAcquerirAvecSorties", "iCanAcquerirAvecSorties[valeursS1,valeursS2]"),
    USAGE("iCanLancerAvecSorties", "iCanLancerAvecSorties[valeursS1,valeursS2]"),
    // CanEntrees and CanTemps have none; CanPaquet has an empty text.
    "",
    USAGE("iCanConfigSortie", "iCanConfigSortie[nsortie,te,listeValeurs,repetition]"),
    USAGE("iCanDeclencherSorties", "iCanDeclencherSorties[s1,s2]"),
    USAGE("iCanStopperSorties", "iCanStopperSorties[s1,s2]"),
    USAGE("iCanActiverLecture", "iCanActiverLecture[listeVoies,latch]"),
    USAGE("iCanLire", "iCanLire[]"),
    USAGE("iCanDesactiverLecture", "iCanDesactiverLecture[]"),
    USAGE("iCanEcrire", "iCanEcrire[s1,tension1,s2,tension2]"),
};

#undef USAGE

namespace {

constexpr int ENTREES = 9;  // CanEntrees
constexpr int TEMPS = 10;   // CanTemps
// A usage text goes out in pieces of this many characters.
constexpr long TAILLE_MORCEAU = 32;

bool sans_erreur(MLINK lien) { return MLError(lien) == MLEOK; }

}  // namespace

int envoyer_usage(MLINK lien, int indice) {
  if (indice < 0 || indice >= NB_TEXTES_USAGE) return 0;
  const char* texte = textes_usage[indice];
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
  int usage = 0;
  for (int numero = 0; numero < NB_FONCTIONS; ++numero) {
    const definition_externe& d = definitions_externes[numero];
    MLPutFunction(lien, "DefineExternal", 3);
    MLPutString(lien, d.motif);
    MLPutString(lien, d.gabarit);
    MLPutInteger(lien, numero);
    if (!sans_erreur(lien)) return 0;
    if (numero != ENTREES && numero != TEMPS && !envoyer_usage(lien, usage++)) return 0;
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
